#pragma once

#include "data/store/ORMRecord.h"

#include <QList>
#include <QMetaType>

// One row of the directory (table "contacts"): a person, a unit, a group or a
// discussion group. Summary rows put a count, as decimal text, into otherInfo.
class Contact : public ORMRecord
{
    ORM_TEXT_PROPERTY(mPK_ID, setMPK_ID)
    ORM_TEXT_PROPERTY(mID, setMID)
    ORM_TEXT_PROPERTY(mNAME, setMNAME)
    ORM_TEXT_PROPERTY(mPROF_NAME, setMPROF_NAME)
    ORM_TEXT_PROPERTY(mCLASS_NAME, setMCLASS_NAME)
    ORM_TEXT_PROPERTY(mNJ, setMNJ)
    ORM_TEXT_PROPERTY(mHEAD_IMG, setMHEAD_IMG)
    ORM_TEXT_PROPERTY(mSEX, setMSEX)
    ORM_TEXT_PROPERTY(mQP, setMQP)
    ORM_TEXT_PROPERTY(mREF_ID, setMREF_ID)
    ORM_TEXT_PROPERTY(mTYPE, setMTYPE)
    ORM_TEXT_PROPERTY(mDEPT, setMDEPT)
    ORM_TEXT_PROPERTY(mOPERATE, setMOPERATE)
    ORM_TEXT_PROPERTY(mIS_ACTIVATED, setMIS_ACTIVATED)
    ORM_TEXT_PROPERTY(mCREATE_USER, setMCREATE_USER)
    ORM_TEXT_PROPERTY(mORG_TYPE, setMORG_TYPE)
    ORM_TEXT_PROPERTY(mHAS_CHILD, setMHAS_CHILD)
};

Q_DECLARE_METATYPE(Contact)
Q_DECLARE_METATYPE(QList<Contact>)
