// lendwise-opac-standin: the web catalogue stand-ins on a loopback port, for a person to
// try the whole path (scripts/run-with-opac-standin.sh). Prints its address, then serves
// until it is stopped.

#include "opac_standin.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LoopbackServer server(LoopbackServer::Transport::Http);
    serveOpacFamilies(server);
    QTextStream(stdout) << "listening on " << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
