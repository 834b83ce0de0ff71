#pragma once

#include "scan/scanparts.h"

#include <QObject>
#include <QString>

class CameraView;

// The scanner's part in the window from the start: the camera picture (hidden), the two QR
// buttons and the state line. The scanner itself comes from the scan library, loaded at the
// first QR tap (or when a caller asks for the engine); from then on the taps go to it. A
// library that cannot be loaded is reported like a camera that cannot start, and the next tap
// tries again.
class ScanFront : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateText READ stateText)
public:
    // The library the scanner is loaded from, beside the core library.
    [[nodiscard]] static QString defaultLibrary();

    ScanFront(const ScannerParts &parts, ScanHooks hooks, const QString &imagesDir,
        QObject *parent = nullptr, QString library = defaultLibrary());
    ~ScanFront() override;

    // The scanner's share of the window's creation: the picture hidden. The rest of it (the
    // application-state handler, the frame counter, the permission's name) is the scanner's,
    // done when it is made.
    void prepare();

    // The scanner, loaded and made now if it was not yet; null, with the reason in error, when
    // the library cannot be loaded.
    ScanEngine *engine(QString *error = nullptr);
    // The scanner when it has been made, without loading anything.
    [[nodiscard]] ScanEngine *madeEngine() const { return m_engine; }
    [[nodiscard]] CameraView *picture() const { return m_picture; }
    [[nodiscard]] QString stateText() const;

private:
    void tap(int purpose);

    ScannerParts m_p;
    ScanHooks m_hooks;
    QString m_imagesDir;
    QString m_library;
    CameraView *m_picture = nullptr;
    ScanEngine *m_engine = nullptr; // a child of this object
};
