// Nothing includes this record: KeyWordDao reads and writes the word list's texts directly.
#pragma once

#include "data/store/ORMRecord.h"

// The stored sensitive-word list of one user: the row key and the enciphered list.
class KeyWords : public ORMRecord
{
    ORM_TEXT_PROPERTY(kwId, setKwId)
    ORM_TEXT_PROPERTY(kWords, setKWords)

public:
    KeyWords &initWithData(const std::optional<QString> &kid, const std::optional<QString> &words)
    {
        setKwId(kid);
        setKWords(words);
        return *this;
    }
};
