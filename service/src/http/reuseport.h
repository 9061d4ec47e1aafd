#pragma once

#include <QHostAddress>
#include <QString>

namespace lendwise::service {

// A listening TCP socket with SO_REUSEPORT, so that several server processes can
// listen on one address and the kernel spreads new connections among them. -1 with the
// reason in `error` when it cannot be made.
qintptr sharedListeningSocket(const QHostAddress &address, quint16 port, QString *error);

} // namespace lendwise::service
