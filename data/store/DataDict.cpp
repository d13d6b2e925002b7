/*
 * Fills a dictionary entry from a map, passing each of the six values through the same text
 * conversion; a missing key reaches it as an invalid QVariant.
 */
#include "data/store/DataDict.h"

#include "data/store/DateBaseHelper.h"

DataDict &DataDict::initWithData(const QVariantMap &data)
{
    auto text = [&data](const char *key) { return DateBaseHelper::textOf(data.value(QLatin1String(key))); };
    setDictdataId(text("dictdataId"));
    setDictdataName(text("dictdataName"));
    setDictdataOrder(text("dictdataOrder"));
    setDictdataValue(text("dictdataValue"));
    setDicttypeId(text("dicttypeId"));
    setDictdataDesc(text("dictdataDesc"));
    return *this;
}
