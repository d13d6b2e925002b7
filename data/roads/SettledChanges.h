#pragma once

#include <QObject>
#include <QString>

// What the roads' commands changed, told once each has settled in its sign-in (its
// answer stored, the directory refresh after it done), to every screen that shows it:
// such a screen reads the change again from the store or the settings when told,
// whichever screen asked and however many show it. Main thread: the roads announce
// from their answers' callbacks (CommandRoad::announcing), and a screen connects with
// itself as the context.
class SettledChanges : public QObject
{
    Q_OBJECT
public:
    static SettledChanges &instance();

signals:
    // The user's own profile: name, head image, contact details, labels, work state,
    // friend range.
    void profileChanged();
    // A group's settings this user changed: its mute flag, its name.
    void groupChanged(const QString &groupId);
    // A group's labels: the text that was sent ("groupTags", ids each followed by ","),
    // which no store keeps.
    void groupTagsChanged(const QString &groupId, const QString &groupTags);
    // A request of a verification inbox was dealt with (the inbox's session id).
    void inboxChanged(const QString &sessionId);
    // A message's row changed (a notice signed for).
    void messageChanged(const QString &sessionId, const QString &messageId);
    // A public account's following, receiving or home flag.
    void accountChanged(const QString &appId);

private:
    SettledChanges() = default;
};
