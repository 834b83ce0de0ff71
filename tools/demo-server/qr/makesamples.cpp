// Draws the sample pictures of this folder, the stand-ins for the camera that
// `vyapp --camera-images tools/demo-server/qr/FOLDER` shows, one picture a folder (the folder
// source shows a folder's own pictures in a loop, so a folder of its own lets each code be read
// first): a cost-centre code "  2100  " (blanks around it, as printed labels have them), a
// project code "P300", a building site without a code, the cost centre "2100" as a Code 128
// barcode, and a product's EAN-13 barcode. The codes are made with zxing-cpp's writer.
//
//   vyapp-qr-samples OUTDIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cstdio>

namespace {

constexpr int Width = 640;
constexpr int Height = 360;

QImage code(const QString &text, int side)
{
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                   .setMargin(0)
                                   .encode(text.toStdString(), 0, 0);
    QImage img(m.width(), m.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            img.scanLine(y)[x] = m.get(x, y) ? 0 : 255;
    // Whole pixels a module, as a printer makes them.
    const int module = side / img.width();
    return img.scaled(
        img.width() * module, img.height() * module, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A barcode of whole pixels a bar, `width` wide at most and `height` high.
QImage barcode(ZXing::BarcodeFormat format, const QString &text, int width, int height)
{
    const ZXing::BitMatrix m
        = ZXing::MultiFormatWriter(format).setMargin(0).encode(text.toStdString(), 0, 0);
    const int module = width / m.width();
    QImage img(m.width() * module, height, QImage::Format_Grayscale8);
    const int row = m.height() / 2;
    for (int x = 0; x < img.width(); ++x) {
        const uchar v = m.get(x / module, row) ? 0 : 255;
        for (int y = 0; y < height; ++y)
            img.scanLine(y)[x] = v;
    }
    return img;
}

// A label on a wall: the code on white paper, its caption under it.
QImage label(const QImage &c, const QString &caption)
{
    QImage img(Width, Height, QImage::Format_RGB32);
    img.fill(QColor(0x8a, 0x8f, 0x94));
    QPainter p(&img);
    const QRect paper(190, 30, 260, 300);
    p.fillRect(paper.translated(4, 4), QColor(0x5a, 0x5e, 0x62));
    p.fillRect(paper, Qt::white);
    p.drawImage(QPoint(paper.center().x() - c.width() / 2, 50 + (200 - c.height()) / 2), c);
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(190, 270, 260, 40), Qt::AlignCenter, caption);
    return img;
}

QImage site()
{
    QImage img(Width, Height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
    sky.setColorAt(1, QColor(0xc9, 0xe2, 0xf5));
    p.fillRect(0, 0, Width, 220, sky);
    p.fillRect(0, 220, Width, 140, QColor(0x9c, 0x86, 0x6a));
    p.fillRect(60, 90, 220, 160, QColor(0xb5, 0x4a, 0x3a));
    for (int y = 110; y < 230; y += 40)
        for (int x = 80; x < 260; x += 50)
            p.fillRect(x, y, 30, 24, QColor(0x33, 0x44, 0x55));
    p.setPen(QPen(QColor(0xe8, 0xb0, 0x20), 8));
    p.drawLine(420, 330, 420, 40);
    p.drawLine(330, 50, 600, 50);
    p.drawLine(560, 50, 560, 120);
    p.fillRect(340, 250, 140, 60, QColor(0xf0, 0xc0, 0x30));
    QFont f = p.font();
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(340, 250, 140, 60), Qt::AlignCenter, QStringLiteral("Baustelle"));
    return img;
}

// Writes the picture as OUTDIR/FOLDER/FOLDER.png.
bool save(const QDir &out, const QString &folder, const QImage &img)
{
    return out.mkpath(folder)
        && img.save(out.filePath(folder + QLatin1Char('/') + folder + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vyapp-qr-samples OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = save(out, QStringLiteral("kostenstelle-2100"),
        label(code(QStringLiteral("  2100  "), 200), QStringLiteral("Kostenstelle 2100")));
    ok = save(out, QStringLiteral("projekt-P300"),
             label(code(QStringLiteral("P300"), 200), QStringLiteral("Projekt P300")))
        && ok;
    ok = save(out, QStringLiteral("kein-code"), site()) && ok;
    ok = save(out, QStringLiteral("kostenstelle-2100-code128"),
             label(barcode(ZXing::BarcodeFormat::Code128, QStringLiteral("2100"), 220, 120),
                 QStringLiteral("Kostenstelle 2100")))
        && ok;
    ok = save(out, QStringLiteral("artikel-ean13"),
             label(barcode(ZXing::BarcodeFormat::EAN13, QStringLiteral("4006381333931"), 220, 120),
                 QStringLiteral("Artikel")))
        && ok;
    return ok ? 0 : 1;
}
