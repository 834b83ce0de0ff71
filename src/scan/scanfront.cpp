#include "scan/scanfront.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "base/privatelibrary.h"
#include "i18n/translator.h"
#include "scan/cameraview.h"

#include <QAbstractButton>

#ifndef VY_SCAN_LIBRARY
#define VY_SCAN_LIBRARY "libvyscan.so"
#endif

QString ScanFront::defaultLibrary()
{
    return QStringLiteral(VY_SCAN_LIBRARY);
}

ScanFront::ScanFront(const ScannerParts &parts, ScanHooks hooks, const QString &imagesDir,
    QObject *parent, QString library)
    : QObject(parent), m_p(parts), m_hooks(std::move(hooks)), m_imagesDir(imagesDir),
      m_library(std::move(library))
{
    setObjectName(QStringLiteral("Scanner"));
    m_picture = new CameraView(&m_p.window);
    m_picture->keepClear({&m_p.endButton, &m_p.costCentreButton, &m_p.projectButton});
    // Both buttons look pressed while the camera runs.
    for (QAbstractButton *b : {&m_p.costCentreButton, &m_p.projectButton})
        b->setCheckable(true);
    connect(&m_p.costCentreButton, &QAbstractButton::clicked, this,
        [this] { tap(ScanEngine::CostCentre); });
    connect(
        &m_p.projectButton, &QAbstractButton::clicked, this, [this] { tap(ScanEngine::Project); });
}

ScanFront::~ScanFront()
{
    // The scanner goes before the picture it shows frames in (a child of the window).
    delete m_engine;
}

void ScanFront::prepare()
{
    m_picture->hidePicture();
}

ScanEngine *ScanFront::engine(QString *error)
{
    if (m_engine)
        return m_engine;
    QString why;
    if (const auto make = reinterpret_cast<MakeScanEngine>(
            privateLibraryEntry(m_library, MakeScanEngineSymbol, &why))) {
        m_engine = make(m_p, m_hooks, m_imagesDir, *m_picture, this);
        // From now on the scanner takes the taps itself.
        for (QAbstractButton *b : {&m_p.costCentreButton, &m_p.projectButton})
            disconnect(b, nullptr, this, nullptr);
    }
    if (error && !m_engine)
        *error = QStringLiteral("scan library ") + why;
    return m_engine;
}

QString ScanFront::stateText() const
{
    if (m_engine)
        return m_engine->stateText();
    return QStringLiteral("idle | purpose %1 | frames 0 | %2")
        .arg(ScanEngine::CostCentre)
        .arg(describeFrameSource(m_imagesDir));
}

void ScanFront::tap(int purpose)
{
    QString error;
    if (ScanEngine *scanner = engine(&error)) {
        scanner->tapped(purpose);
        return;
    }
    // Like a camera that cannot start: the buttons are not pressed, the log and a box say why.
    for (QAbstractButton *b : {&m_p.costCentreButton, &m_p.projectButton})
        b->setChecked(false);
    m_p.log.MemoAdd(QStringLiteral("error@camera ") + error);
    (void)m_p.dialogs.showMessage(
        m_p.translator.getSprache(QStringLiteral("Kamera nicht verfügbar")) + QLatin1Char('\n')
        + error);
}
