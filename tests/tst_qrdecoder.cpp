// The code decoder on the frames cameras deliver: the grey copy of each pixel format, the row
// stride of an odd width, the barcode formats, the demo pictures, and frames that hold no code.
#include "scan/greyframe.h"
#include "scan/qrdecoder.h"
#include "support/qrframes.h"
#include "support/warnings.h"

#include <QDir>
#include <QTest>
#include <QVideoFrame>

using namespace QrFrames;

class TestQrDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void readsTheCode_data()
    {
        QTest::addColumn<QVideoFrame>("frame");
        QTest::addColumn<int>("pixStride");
        QTest::addColumn<QString>("text");

        const QString c = QStringLiteral("2100");
        const QImage code = codeImage(c);
        QTest::newRow("NV12 1280x720, its Y plane as it is") << nv12(code) << 1 << c;
        QTest::newRow("BGRX 1280x720, reduced to grey") << bgrx(code) << 1 << c;
        QTest::newRow("YUYV 1280x720, every second byte") << yuyv(code) << 2 << c;
        // An odd width: the rows lie further apart than the width; without the stride the
        // decoder reads a sheared picture and finds nothing.
        QTest::newRow("NV12 of an odd width") << nv12(codeImage(c, QSize(641, 361))) << 1 << c;
        QTest::newRow("YUYV of an odd width") << yuyv(codeImage(c, QSize(641, 361))) << 2 << c;
        // Every format the decoder knows is read: a cost centre printed as a barcode too.
        QTest::newRow("a Code 128 barcode")
            << nv12(codeImage(c, QSize(1280, 720), Symbology::Code128)) << 1 << c;
        QTest::newRow("an EAN-13 barcode")
            << nv12(codeImage(QStringLiteral("4006381333931"), QSize(1280, 720), Symbology::Ean13))
            << 1 << QStringLiteral("4006381333931");
    }
    void readsTheCode()
    {
        QFETCH(QVideoFrame, frame);
        QFETCH(int, pixStride);
        QFETCH(QString, text);
        QVERIFY(frame.isValid());
        QString error;
        const GreyFrame grey = greyCopy(frame, &error);
        QVERIFY2(!grey.isNull(), qPrintable(error));
        QCOMPARE(grey.pixStride, pixStride);
        QCOMPARE(grey.width, frame.width());
        const QrDecoder::Result r = QrDecoder().decode(grey);
        QCOMPARE(r.error, QString());
        QVERIFY(r.text.has_value());
        QCOMPARE(*r.text, text);
    }

    void oddWidthNeedsItsStride()
    {
        const QVideoFrame frame = nv12(codeImage(QStringLiteral("2100"), QSize(641, 361)));
        GreyFrame grey = greyCopy(frame);
        QVERIFY(grey.rowStride > grey.width);
        // The same bytes read as if the rows were packed: the code is lost.
        grey.rowStride = grey.width;
        QVERIFY(!QrDecoder().decode(grey).text.has_value());
    }

    void findsNoCode_data()
    {
        QTest::addColumn<QImage>("image");
        QImage white(1280, 720, QImage::Format_RGB32);
        white.fill(Qt::white);
        QTest::newRow("an empty frame") << white;
        QTest::newRow("the sample picture without a code") << sample(QStringLiteral("kein-code"));
    }
    void findsNoCode()
    {
        QFETCH(QImage, image);
        const QrDecoder::Result r = QrDecoder().decode(greyCopy(nv12(image)));
        QCOMPARE(r.error, QString());
        QVERIFY(!r.text.has_value());
    }

    // Each demo folder holds one picture (the folder source shows a folder's own pictures, not
    // those of its subfolders), and the picture holds its code.
    void samplePicturesHoldTheirCodes_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::newRow("cost centre, blanks around") << "kostenstelle-2100"
                                                    << "  2100  ";
        QTest::newRow("project") << "projekt-P300"
                                 << "P300";
        QTest::newRow("no code") << "kein-code"
                                 << "";
        QTest::newRow("cost centre as a Code 128") << "kostenstelle-2100-code128"
                                                   << "2100";
        QTest::newRow("a product's EAN-13") << "artikel-ean13"
                                            << "4006381333931";
    }
    void samplePicturesHoldTheirCodes()
    {
        QFETCH(QString, folder);
        QFETCH(QString, code);
        const QDir dir(sampleDir() + QLatin1Char('/') + folder);
        QCOMPARE(dir.entryList(QDir::Files), QStringList{folder + QStringLiteral(".png")});
        QVERIFY(QDir(sampleDir()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
        const QrDecoder::Result r = QrDecoder().decode(greyCopy(bgrx(sample(folder))));
        QCOMPARE(r.error, QString());
        QCOMPARE(r.text.value_or(QString()), code);
    }

    void unusableFrameIsAText()
    {
        QCOMPARE(
            QrDecoder().decode(GreyFrame()).error, QStringLiteral("error@scan: unusable frame"));
        GreyFrame cut;
        cut.width = 640;
        cut.height = 480;
        cut.rowStride = 640;
        cut.bytes = QByteArray(640 * 100, '\xff'); // a frame cut off after 100 rows
        QVERIFY(cut.isNull());
        QVERIFY(!QrDecoder().decode(cut).error.isEmpty());
        QString error;
        QVERIFY(greyCopy(QVideoFrame(), &error).isNull());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQrDecoder)
#include "tst_qrdecoder.moc"
