#pragma once
// Reading a whole input file up to a stated size: it is read in pieces and
// given up as soon as it holds more, so a device (/dev/zero) or a huge file of
// another kind is never taken into memory whole.
#include <QByteArray>
#include <QIODevice>

#include <optional>

namespace zv {

// The whole content, or nullopt when it is larger than `limit` bytes. A read
// error ends the reading; the caller asks the device for it.
inline std::optional<QByteArray> readAtMost(QIODevice &device, qint64 limit)
{
    QByteArray bytes;
    for (;;) {
        const QByteArray piece = device.read(1 << 20);
        if (piece.isEmpty())
            return bytes;
        bytes += piece;
        if (bytes.size() > limit)
            return std::nullopt;
    }
}

} // namespace zv
