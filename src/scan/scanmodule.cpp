// The scan library's entry, found by name when the window loads the library at the first QR tap.
#include "scan/framesource.h"
#include "scan/scanner.h"

extern "C" Q_DECL_EXPORT ScanEngine *vyscan_make_engine(const ScannerParts &parts,
    const ScanHooks &hooks, const QString &imagesDir, FramePicture &picture, QObject *parent)
{
    auto *scanner = new Scanner(parts, hooks, makeFrameSource(imagesDir), picture, parent);
    scanner->prepare();
    return scanner;
}

// The entry must keep the shape the window calls it with.
static_assert(std::is_same_v<decltype(&vyscan_make_engine), MakeScanEngine>);
