#pragma once
// Pictures of the tests: a plain-coloured JPEG as a camera or a loaded
// snapshot gives it.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace zvtest {

inline QByteArray jpegOf(const QColor &colour, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buf, "JPEG"));
    return bytes;
}

} // namespace zvtest
