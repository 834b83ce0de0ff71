// The QR decoder on the frames cameras deliver: the grey copy of each pixel format, the row
// stride of an odd width, and frames that hold no QR code.
#include "scan/greyframe.h"
#include "scan/qrdecoder.h"
#include "support/qrframes.h"
#include "support/warnings.h"

#include <QTest>
#include <QVideoFrame>

using namespace QrFrames;

class TestQrDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void readsTheCode_data()
    {
        QTest::addColumn<QVideoFrame>("frame");
        QTest::addColumn<int>("pixStride");

        const QImage code = codeImage(QStringLiteral("2100"));
        QTest::newRow("NV12 1280x720, its Y plane as it is") << nv12(code) << 1;
        QTest::newRow("BGRX 1280x720, reduced to grey") << bgrx(code) << 1;
        QTest::newRow("YUYV 1280x720, every second byte") << yuyv(code) << 2;
        // An odd width: the rows lie further apart than the width; without the stride the
        // decoder reads a sheared picture and finds nothing.
        QTest::newRow("NV12 of an odd width") << nv12(codeImage(QStringLiteral("2100"), QSize(641, 361))) << 1;
        QTest::newRow("YUYV of an odd width") << yuyv(codeImage(QStringLiteral("2100"), QSize(641, 361))) << 2;
    }
    void readsTheCode()
    {
        QFETCH(QVideoFrame, frame);
        QFETCH(int, pixStride);
        QVERIFY(frame.isValid());
        QString error;
        const GreyFrame grey = greyCopy(frame, &error);
        QVERIFY2(!grey.isNull(), qPrintable(error));
        QCOMPARE(grey.pixStride, pixStride);
        QCOMPARE(grey.width, frame.width());
        const QrDecoder::Result r = QrDecoder().decode(grey);
        QCOMPARE(r.error, QString());
        QVERIFY(r.text.has_value());
        QCOMPARE(*r.text, QStringLiteral("2100"));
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
        QTest::newRow("an EAN-13 barcode") << codeImage(QStringLiteral("4006381333931"), QSize(1280, 720), Symbology::Ean13);
        QTest::newRow("the sample picture without a code") << sample(QStringLiteral("3-ohne-code.png"));
    }
    void findsNoCode()
    {
        QFETCH(QImage, image);
        const QrDecoder::Result r = QrDecoder().decode(greyCopy(nv12(image)));
        QCOMPARE(r.error, QString());
        QVERIFY(!r.text.has_value());
    }

    void samplePicturesHoldTheirCodes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("code");
        QTest::newRow("cost centre, blanks around") << "1-kostenstelle-2100.png" << "  2100  ";
        QTest::newRow("project") << "2-projekt-P300.png" << "P300";
    }
    void samplePicturesHoldTheirCodes()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        const QrDecoder::Result r = QrDecoder().decode(greyCopy(bgrx(sample(file))));
        QVERIFY(r.text.has_value());
        QCOMPARE(*r.text, code);
    }

    void unusableFrameIsAText()
    {
        QCOMPARE(QrDecoder().decode(GreyFrame()).error, QStringLiteral("error@scan: unusable frame"));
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
