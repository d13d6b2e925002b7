#pragma once

#include "data/store/ORMRecord.h"
#include "data/store/PublicAccount.h"

#include <QList>
#include <QMetaType>

// One data-dictionary entry, a row of table "datadict". otherArray is never stored:
// the grouping of public accounts by category hangs a category's accounts on it.
class DataDict : public ORMRecord
{
    ORM_TEXT_PROPERTY(dictdataId, setDictdataId)
    ORM_TEXT_PROPERTY(dictdataName, setDictdataName)
    ORM_TEXT_PROPERTY(dictdataOrder, setDictdataOrder)
    ORM_TEXT_PROPERTY(dictdataValue, setDictdataValue)
    ORM_TEXT_PROPERTY(dicttypeId, setDicttypeId)
    ORM_TEXT_PROPERTY(dictdataDesc, setDictdataDesc)

public:
    const QList<PublicAccount> &otherArray() const { return m_otherArray; }
    void setOtherArray(const QList<PublicAccount> &accounts) { m_otherArray = accounts; }

    // Fills the six texts from a dictionary with the keys of the same names.
    DataDict &initWithData(const QVariantMap &data);

private:
    QList<PublicAccount> m_otherArray;
};

Q_DECLARE_METATYPE(DataDict)
