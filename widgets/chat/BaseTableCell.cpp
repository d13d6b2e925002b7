/*
 * Fills a rich-text label from message text: the text is cut into runs, plain runs are appended as
 * they are, and tokens go through a map to a picture name and from there to an image. The map and
 * the path it is read from sit in one function-local state shared by the whole process. No setup
 * call is needed, because the first request for the map registers the resources and reads the
 * file.
 */
#include "widgets/chat/BaseTableCell.h"

#include "platform/ImageNamed.h"
#include "platform/PropertyList.h"
#include "platform/RichTextLabel.h"
#include "platform/UiLog.h"
#include "widgets/chat/EmoticonText.h"

// The list and its pictures are compiled into the library; this makes them reachable.
static void initEmoticonResources()
{
    // This function stays outside the namespace below because Q_INIT_RESOURCE declares an external
    // function and would not link from inside one.
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(emoticons);
    }
}

namespace {
// Used on the main thread only, like every widget that draws message text.
struct IconMapState
{
    QString file = QStringLiteral(":/expression.plist");
    std::optional<QVariantMap> map;
};

IconMapState &iconMapState()
{
    static IconMapState state;
    return state;
}

const QString kMissingEmoticon = QStringLiteral("emji_press");
} // namespace

std::optional<QVariantMap> BaseTableCell::getIconMap()
{
    IconMapState &state = iconMapState();
    if (!state.map) {
        initEmoticonResources();
        const auto value = PropertyList::readFile(state.file);
        // A list whose root is not a dictionary counts as unreadable, just like a file that does
        // not parse.
        if (value && value->typeId() == QMetaType::QVariantMap)
            state.map = value->toMap();
        else
            qCWarning(lcUi) << "emoticon list not readable:" << state.file;
    }
    return state.map;
}

void BaseTableCell::setIconMapFile(const QString &path)
{
    // Path and map are replaced together; changing the path alone would leave the old map being
    // answered.
    iconMapState() = IconMapState{path, std::nullopt};
}

QImage BaseTableCell::imageForToken(const QString &token, qreal side)
{
    const QSizeF box(side, side);
    const auto map = getIconMap();
    if (map) {
        // A token missing from the map gives an empty string here and so falls through to the
        // fallback picture.
        const QString picture = map->value(token).toString();
        if (!picture.isEmpty()) {
            const QImage image = ImageNamed::image(picture, box);
            if (!image.isNull())
                return image;
        }
    }
    return ImageNamed::image(kMissingEmoticon, box);
}

void BaseTableCell::addCoreTextMessage(const QString &text, RichTextLabel *label)
{
    if (!label)
        return;
    label->clear();
    label->setLineSpacing(kLineSpacing);
    QFont font;
    font.setPixelSize(kFontSize);
    label->setFont(font);
    const QSizeF box(kEmoticonSide, kEmoticonSide);
    for (const EmoticonText::Run &run : EmoticonText::split(text)) {
        if (run.isToken)
            label->appendImage(imageForToken(run.text), box, 0, RichTextLabel::AlignCenter);
        else
            label->appendText(run.text);
    }
}
