#pragma once

// Which bookmark of the manual a help topic leads to.
//
// A page's topic is a help text of the language file. For the main pages it
// is the bookmark's name itself ("Backup to disk"). The settings tabs show a
// longer help text that starts with the tab's topic and a colon ("Internet:
// choose how ..."); the part before the first colon names its bookmark. An
// exact match always wins.

#include <QString>
#include <QStringList>

namespace ulvex::desktop {

// The entry of `bookmarks` the topic leads to; empty when none.
QString bookmarkForTopic(const QStringList& bookmarks, const QString& topic);

} // namespace ulvex::desktop
