#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QNmeaPositionInfoSource>
#include <QString>
#include <cmath>

// NMEA test positions: $GPRMC sentences we write ourselves, and a real-time source on a buffer
// that takes them as they are written.
namespace Nmea {

// "$GPRMC,...*CS\r\n" for a fix on 9 December 2024, `second` seconds after 08:15:00 (UTC).
inline QByteArray rmc(double latitude, double longitude, int second = 42)
{
    const int t = 8 * 3600 + 15 * 60 + second;
    const auto two = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    const QByteArray hhmmss = two(t / 3600 % 24) + two(t / 60 % 60) + two(t % 60);
    const auto part = [](double degrees, int width) {
        const double a = std::fabs(degrees);
        const int whole = int(a);
        const double minutes = (a - whole) * 60.0;
        return QByteArray::number(whole).rightJustified(width, '0')
            + QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
    };
    const QByteArray body = "GPRMC," + hhmmss + ".00,A," + part(latitude, 2)
        + (latitude < 0 ? ",S," : ",N,") + part(longitude, 3) + (longitude < 0 ? ",W," : ",E,")
        + "0.0,0.0,091224,,,A";
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// A point `metres` north of a latitude (one minute of latitude is 1852 m).
inline double north(double latitude, double metres)
{
    return latitude + metres / 1852.0 / 60.0;
}

// A QNmeaPositionInfoSource in real-time mode reading a buffer it owns; write() appends
// sentences, which the source reads while it runs.
class BufferSource {
public:
    BufferSource()
        : source(new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode)),
          buffer(new QBuffer(source))
    {
        buffer->open(QIODevice::ReadWrite);
        source->setDevice(buffer);
    }
    void write(const QByteArray &sentences) const
    {
        const qint64 readPos = buffer->pos();
        buffer->seek(buffer->size());
        buffer->write(sentences);
        buffer->seek(readPos);
    }
    QNmeaPositionInfoSource *source; // handed to the tracker, which takes it
    QBuffer *buffer;
};

} // namespace Nmea
