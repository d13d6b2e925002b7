// Emoticons: the token grammar, the emoticon list and its pictures, the rich-text
// label that draws and measures message text, and the emoticon panel.

#include "messaging/ZBMessageManagerFaceView.h"
#include "platform/ImageNamed.h"
#include "platform/PageControl.h"
#include "platform/PictureButton.h"
#include "platform/PropertyList.h"
#include "platform/RichTextLabel.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"
#include "support/TestDataFolder.h"
#include "widgets/chat/BaseTableCell.h"
#include "widgets/chat/EmoticonText.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QtTest>

namespace {

// "T:" for a token, "P:" for a plain stretch.
QStringList describe(const QList<EmoticonText::Run> &runs)
{
    QStringList out;
    for (const auto &run : runs)
        out.append((run.isToken ? QStringLiteral("T:") : QStringLiteral("P:")) + run.text);
    return out;
}

struct FaceDelegate : ZBMessageManagerFaceViewDelegate
{
    QList<QPair<std::optional<QString>, bool>> calls;
    void sendTheFaceStr(const std::optional<QString> &faceStr, bool isDelete) override
    {
        calls.append({faceStr, isDelete});
    }
};

const QString kLongText = QStringLiteral("这是一条很长的消息，里面有${微笑}表情，也有 plain words that wrap, "
                                         "${大笑}${流泪} 还有更多的文字让它换行好几次。");

} // namespace

class TestEmoticons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tokens_data();
    void tokens();

    void listIsComplete();
    void unknownTokensShowThePressedPicture_data();
    void unknownTokensShowThePressedPicture();
    void missingListIsReadAgainLater();
    void propertyListShapes_data();
    void propertyListShapes();

    void markupStaysText();
    void tokenBecomesOneSmallPicture();
    void heightGrowsAsWidthShrinks();
    void reportedHeightIsPaintedHeight_data();
    void reportedHeightIsPaintedHeight();
    void framedNarrowerPaintsAsLaidOutThere_data();
    void framedNarrowerPaintsAsLaidOutThere();
    void lineLimit();

    void panelPages();
    void panelReportsTokensAndDelete();
    void panelRows();
    void panelIndicator_data();
    void panelIndicator();

private:
    TestDataFolder m_data;
    QTemporaryDir m_dir;
};

void TestEmoticons::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestEmoticons::cleanup()
{
    BaseTableCell::setIconMapFile(QStringLiteral(":/expression.plist"));
}

void TestEmoticons::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("no token") << "你好 world" << QStringList{"P:你好 world"};
    QTest::newRow("only a token") << "${微笑}" << QStringList{"T:${微笑}"};
    QTest::newRow("two adjacent") << "${微笑}${大笑}" << QStringList{"T:${微笑}", "T:${大笑}"};
    QTest::newRow("text around") << "a${微笑}b" << QStringList{"P:a", "T:${微笑}", "P:b"};
    QTest::newRow("empty name") << "${}" << QStringList{"T:${}"};
    QTest::newRow("latin name") << "${abc}" << QStringList{"P:${abc}"};
    QTest::newRow("digits") << "${12}" << QStringList{"P:${12}"};
    QTest::newRow("lone dollar") << "$" << QStringList{"P:$"};
    QTest::newRow("unclosed") << "${微笑" << QStringList{"P:${微笑"};
    QTest::newRow("U+3400 is outside") << QString::fromUtf8("${\u3400}")
                                       << QStringList{QString::fromUtf8("P:${\u3400}")};
    QTest::newRow("U+9FFF is inside") << QString::fromUtf8("${\u9FFF}")
                                      << QStringList{QString::fromUtf8("T:${\u9FFF}")};
    QTest::newRow("dollar before a token") << "$${微笑}" << QStringList{"P:$", "T:${微笑}"};
    QTest::newRow("empty text") << "" << QStringList{};
}

void TestEmoticons::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    QCOMPARE(describe(EmoticonText::split(text)), runs);
}

void TestEmoticons::listIsComplete()
{
    const auto map = BaseTableCell::getIconMap();
    QVERIFY(map);
    QCOMPARE(map->size(), 120);
    QSet<QString> pictures;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        QVERIFY2(EmoticonText::isToken(it.key()), qPrintable(it.key()));
        QVERIFY(it.key() != QLatin1String("${}"));
        const QString name = it.key().mid(2, it.key().size() - 3);
        QVERIFY2(name.size() >= 1 && name.size() <= 4, qPrintable(it.key()));
        pictures.insert(it.value().toString());
        const QImage image = ImageNamed::image(it.value().toString(), QSizeF(25, 25));
        QVERIFY2(!image.isNull(), qPrintable(it.value().toString()));
        QCOMPARE(image.deviceIndependentSize(), QSizeF(25, 25));
    }
    QSet<QString> expected;
    for (int i = 0; i < 120; ++i)
        expected.insert(QStringLiteral("emo%1.png").arg(i));
    QCOMPARE(pictures, expected);
    QCOMPARE(map->value(QStringLiteral("${微笑}")).toString(), QStringLiteral("emo0.png"));
}

void TestEmoticons::unknownTokensShowThePressedPicture_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("not in the list") << "${不存在的}";
    QTest::newRow("empty name") << "${}";
}

void TestEmoticons::unknownTokensShowThePressedPicture()
{
    QFETCH(QString, token);
    const QImage pressed = ImageNamed::image(QStringLiteral("emji_press"), QSizeF(25, 25));
    QVERIFY(!pressed.isNull());
    QCOMPARE(BaseTableCell::imageForToken(token), pressed);
    QVERIFY(BaseTableCell::imageForToken(QStringLiteral("${微笑}")) != pressed);

    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(token, &label);
    QCOMPARE(label.imageSizes(), QList<QSizeF>{QSizeF(25, 25)});
}

void TestEmoticons::missingListIsReadAgainLater()
{
    const QString path = m_dir.filePath(QStringLiteral("expression.plist"));
    QFile::remove(path);
    BaseTableCell::setIconMapFile(path);
    QVERIFY(!BaseTableCell::getIconMap());
    // Until a list is read, every token shows the pressed picture.
    QCOMPARE(BaseTableCell::imageForToken(QStringLiteral("${微笑}")),
        ImageNamed::image(QStringLiteral("emji_press"), QSizeF(25, 25)));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>${\xe5\x93\x88}</key><string>emo7.png</string></dict></plist>");
    file.close();
    const auto map = BaseTableCell::getIconMap();
    QVERIFY(map);
    QCOMPARE(*map, (QVariantMap{{QStringLiteral("${哈}"), QStringLiteral("emo7.png")}}));

    // Once held, the list is not read again.
    QVERIFY(QFile::remove(path));
    QVERIFY(BaseTableCell::getIconMap());
}

void TestEmoticons::propertyListShapes_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QVariant>("value");
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"none.dtd\"><plist version=\"1.0\">";
    QTest::newRow("nested") << head
            + "<dict><key>a</key><array><string>x</string><integer>-3</integer>"
              "<real>1.5</real><true/><false/></array><key>b</key><dict/></dict></plist>"
                            << true
                            << QVariant(
                                   QVariantMap{{"a", QVariantList{"x", -3LL, 1.5, true, false}}, {"b", QVariantMap{}}});
    QTest::newRow("not xml") << QByteArray("hello") << false << QVariant();
    QTest::newRow("other root") << QByteArray("<dict><key>a</key><string>b</string></dict>") << false << QVariant();
    QTest::newRow("key without value") << head + "<dict><key>a</key></dict></plist>" << false << QVariant();
    QTest::newRow("unknown element") << head + "<dict><key>a</key><thing>b</thing></dict></plist>" << false
                                     << QVariant();
    QTest::newRow("bad integer") << head + "<integer>x1</integer></plist>" << false << QVariant();
    QTest::newRow("cut short") << head + "<dict><key>a</key><string>b</string>" << false << QVariant();
    QTest::newRow("two values") << head + "<string>a</string><string>b</string></plist>" << false << QVariant();
}

void TestEmoticons::propertyListShapes()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, valid);
    QFETCH(QVariant, value);
    QBuffer buffer(&xml);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const auto read = PropertyList::read(&buffer);
    QCOMPARE(bool(read), valid);
    if (valid)
        QCOMPARE(*read, value);
}

void TestEmoticons::markupStaysText()
{
    const QString text
        = QStringLiteral("<b>x</b><img src=\"file:///etc/hostname\"> &amp; <a href=\"http://e\">链接</a>");
    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(text, &label);
    QCOMPARE(label.plainText(), text);
    QVERIFY(label.imageSizes().isEmpty());
    QCOMPARE(label.font().pixelSize(), 14);
    QCOMPARE(label.lineSpacing(), 5.0);
}

void TestEmoticons::tokenBecomesOneSmallPicture()
{
    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(QStringLiteral("看${微笑}看${大笑}"), &label);
    QCOMPARE(label.plainText(), QStringLiteral("看\uFFFC看\uFFFC"));
    QCOMPARE(label.imageSizes(), (QList<QSizeF>{QSizeF(25, 25), QSizeF(25, 25)}));

    BaseTableCell::addCoreTextMessage(QStringLiteral("${微笑}"), &label);
    QCOMPARE(label.plainText(), QStringLiteral("\uFFFC"));
    QCOMPARE(label.imageSizes().size(), 1);

    // A large picture is scaled down to the box, never up.
    label.clear();
    label.appendImage(QImage(100, 50, QImage::Format_ARGB32), QSizeF(25, 25), 0, RichTextLabel::AlignCenter);
    label.appendImage(QImage(10, 10, QImage::Format_ARGB32), QSizeF(25, 25), 2, RichTextLabel::AlignCenter);
    QCOMPARE(label.imageSizes(), (QList<QSizeF>{QSizeF(25, 12.5), QSizeF(14, 14)}));
}

void TestEmoticons::heightGrowsAsWidthShrinks()
{
    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(kLongText, &label);
    const QSizeF wide = label.sizeThatFits(QSizeF(280, 0));
    const QSizeF narrow = label.sizeThatFits(QSizeF(120, 0));
    const QSizeF unbounded = label.sizeThatFits(QSizeF(0, 0));
    QVERIFY(wide.width() <= 280);
    QVERIFY(narrow.width() <= 120);
    QVERIFY(narrow.height() > wide.height());
    QVERIFY(wide.height() > unbounded.height());
    QCOMPARE(label.sizeThatFits(QSizeF(120, 30)).height(), 30.0);

    BaseTableCell::addCoreTextMessage(QString(), &label);
    QCOMPARE(label.sizeThatFits(QSizeF(120, 0)), QSizeF(0, 0));
}

void TestEmoticons::reportedHeightIsPaintedHeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::newRow("one line") << "你好" << 180.0;
    QTest::newRow("one picture") << "${微笑}" << 180.0;
    QTest::newRow("wrapping") << kLongText << 180.0;
    QTest::newRow("narrow") << kLongText << 90.0;
    QTest::newRow("line breaks") << "一\n二\n\n${微笑}三" << 180.0;
}

void TestEmoticons::reportedHeightIsPaintedHeight()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(text, &label);
    const QSizeF fits = label.sizeThatFits(QSizeF(width, 0));
    QVERIFY(fits.height() > 0);
    label.resize(fits.toSize());
    label.grab();
    QCOMPARE(std::ceil(label.paintedHeight()), fits.height());
    // At its own width the label lays the text out as measured: no further line.
    QCOMPARE(label.sizeThatFits(QSizeF(fits.width(), 0)), fits);
}

void TestEmoticons::framedNarrowerPaintsAsLaidOutThere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::newRow("left") << kLongText << int(Qt::AlignLeft);
    QTest::newRow("one line") << QStringLiteral("你好${微笑}") << int(Qt::AlignLeft);
    QTest::newRow("centred") << kLongText << int(Qt::AlignHCenter);
    QTest::newRow("right") << QStringLiteral("你好") << int(Qt::AlignRight);
    QTest::newRow("right to left") << QStringLiteral("שלום עולם, זו הודעה ארוכה שעוברת שורה") << int(Qt::AlignLeft);
}

// A label measured at a wide limit and then framed to the width it needs paints what
// a label laid out at that width from the start paints, whatever its alignment.
void TestEmoticons::framedNarrowerPaintsAsLaidOutThere()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    RichTextLabel measured, direct;
    for (RichTextLabel *label : {&measured, &direct}) {
        label->setTextAlignment(Qt::Alignment(alignment) | Qt::AlignVCenter);
        BaseTableCell::addCoreTextMessage(text, label);
    }
    const QSizeF fits = measured.sizeThatFits(QSizeF(260, 0));
    QVERIFY(fits.width() < 260);
    QCOMPARE(direct.sizeThatFits(QSizeF(fits.width(), 0)), fits);
    measured.resize(fits.toSize());
    direct.resize(fits.toSize());
    QCOMPARE(measured.grab().toImage(), direct.grab().toImage());
}

void TestEmoticons::lineLimit()
{
    RichTextLabel label;
    label.setFont(QFont());
    label.setText(kLongText);
    const qreal all = label.sizeThatFits(QSizeF(120, 0)).height();
    label.setNumberOfLines(2);
    label.setLineBreakMode(RichTextLabel::TruncatingTail);
    const QSizeF two = label.sizeThatFits(QSizeF(120, 0));
    QVERIFY(two.height() < all);
    label.setNumberOfLines(1);
    QVERIFY(label.sizeThatFits(QSizeF(120, 0)).height() < two.height());
    label.setNumberOfLines(2);
    label.resize(two.toSize());
    label.grab();
    QCOMPARE(std::ceil(label.paintedHeight()), two.height());
}

void TestEmoticons::panelPages()
{
    ZBMessageManagerFaceView panel(QRect(0, 0, 320, 160));
    QCOMPARE(panel.pages().size(), 6);
    for (ZBFaceView *page : panel.pages()) {
        const auto buttons = page->buttons();
        QCOMPARE(buttons.size(), 21);
        auto *deleteKey = qobject_cast<PictureButton *>(buttons.at(20));
        QCOMPARE(ViewTags::tag(deleteKey), 0);
        QCOMPARE(deleteKey->backgroundImageName(), QStringLiteral("DeleteEmoticonBtn_ios7@2x.png"));
        QVERIFY(!deleteKey->backgroundImage().isNull());
        for (int k = 0; k < 20; ++k) {
            auto *button = qobject_cast<PictureButton *>(buttons.at(k));
            const int picture = 20 * page->pageIndex() + k;
            QCOMPARE(ViewTags::tag(button), picture + 1);
            QCOMPARE(button->backgroundImageName(), QStringLiteral("emo%1.png").arg(picture));
            QVERIFY(!button->backgroundImage().isNull());
        }
    }
}

void TestEmoticons::panelReportsTokensAndDelete()
{
    FaceDelegate delegate;
    ZBMessageManagerFaceView panel(QRect(0, 0, 320, 160));
    panel.setDelegate(&delegate);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.scrollView()->setContentOffset(QPointF(2 * 320, 0));

    // Page index 2, row 1, column 2: cell 9, picture 49.
    QAbstractButton *button = panel.pages().at(2)->buttons().at(7 * 1 + 2);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(delegate.calls.size(), 1);
    QVERIFY(!delegate.calls.at(0).second);
    QVERIFY(delegate.calls.at(0).first);
    QCOMPARE(BaseTableCell::getIconMap()->value(*delegate.calls.at(0).first).toString(), QStringLiteral("emo49.png"));

    QTest::mouseClick(panel.pages().at(2)->buttons().at(20), Qt::LeftButton);
    QCOMPARE(delegate.calls.size(), 2);
    QCOMPARE(delegate.calls.at(1), (QPair<std::optional<QString>, bool>{std::nullopt, true}));

    // A picture the list does not name gives no token.
    const QString path = m_dir.filePath(QStringLiteral("partial.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>${\xe5\x93\x88}</key><string>emo7.png</string></dict></plist>");
    file.close();
    BaseTableCell::setIconMapFile(path);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(delegate.calls.size(), 3);
    QCOMPARE(delegate.calls.at(2), (QPair<std::optional<QString>, bool>{std::nullopt, false}));
}

void TestEmoticons::panelRows()
{
    ZBMessageManagerFaceView panel(QRect(0, 0, 320, 160));
    ZBFaceView *page = panel.pages().at(0);
    QCOMPARE(page->height(), 130);
    const auto buttons = page->buttons();
    QCOMPARE(buttons.at(0)->geometry(), QRect(20, 5, 32, 32));
    QCOMPARE(buttons.at(7)->y(), 49);
    QCOMPARE(buttons.at(14)->y(), 93);
    QCOMPARE(ZBFaceView::buttonFrame(QSizeF(320, 130), 2, 6), QRectF(268, 93, 32, 32));
    QCOMPARE(panel.pageControl()->geometry(), QRect(0, 130, 320, 30));
}

void TestEmoticons::panelIndicator_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("320") << 320;
    QTest::newRow("414") << 414;
}

void TestEmoticons::panelIndicator()
{
    QFETCH(int, width);
    ZBMessageManagerFaceView panel(QRect(0, 0, width, 160));
    QCOMPARE(panel.pageControl()->numberOfPages(), 6);
    QCOMPARE(panel.pageControl()->currentPage(), 0);
    QCOMPARE(panel.scrollView()->contentSize(), QSizeF(6.0 * width, 130));
    panel.scrollView()->setContentOffset(QPointF(3.5 * width, 0));
    QCOMPARE(panel.pageControl()->currentPage(), 3);
    panel.scrollView()->setContentOffset(QPointF(3 * width - 1, 0));
    QCOMPARE(panel.pageControl()->currentPage(), 2);
    // The last column ends 20 points before the page's right edge.
    QCOMPARE(panel.pages().at(5)->buttons().at(20)->geometry().right() + 1, width - 20);
}

QTEST_MAIN(TestEmoticons)
#include "tst_emoticons.moc"
