/*
 * The exact match is tried on the trimmed topic and is case-sensitive. A topic with no colon, or
 * one that starts with a colon, gives an empty string unless it matches a bookmark whole.
 */
#include "desktop/help/help_topic.h"

namespace ulvex::desktop {

QString bookmarkForTopic(const QStringList& bookmarks, const QString& topic)
{
    const QString exact = topic.trimmed();
    if (exact.isEmpty())
        return {};
    if (bookmarks.contains(exact))
        return exact;
    const qsizetype colon = exact.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString lead = exact.left(colon).trimmed();
    return bookmarks.contains(lead) ? lead : QString();
}

} // namespace ulvex::desktop
