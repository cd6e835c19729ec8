#pragma once
// A failure of an exchange with the accounting system that the operator can
// act on (a missing folder, a file that cannot be written or read, a period
// the wrong way round). Its text is complete and is shown as it is.
#include <QByteArray>
#include <QString>
#include <exception>

namespace zv::exchange {

class ExchangeError : public std::exception {
public:
    explicit ExchangeError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace zv::exchange
