#include "window/reader_icon.h"

#include <QDir>
#include <QString>

namespace velmora {

QIcon ReaderIcon() {
  QIcon icon;
  // Every size the build rendered, each in its own folder named like "48x48".
  const QDir sizes(QStringLiteral(":/velmora/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs))
    icon.addFile(sizes.filePath(size + QStringLiteral("/velmora.png")));
  return icon;
}

}  // namespace velmora
