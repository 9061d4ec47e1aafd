// The preferences' server page and the About dialog in the real window: Ctrl+, opens them
// with the focus in the address, "测试连接" says what came of it, a certificate the system does
// not trust is shown with its fingerprint and can be trusted for that server alone, and every
// control is reachable by keyboard and named for screen readers.

#include "window_fixture.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ServerUrlSource)

class TestPreferences : public QObject
{
    Q_OBJECT

    static QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    static bool shown(QQuickItem *item) { return item && item->isVisible() && item->opacity() > 0; }

    // Presses Tab until `target` has the focus; false when the cycle ends without it.
    static bool tabTo(WindowFixture &f, QQuickItem *target)
    {
        for (int i = 0; i < 20; ++i) {
            if (f.focused() == target)
                return true;
            f.key(Qt::Key_Tab);
        }
        return f.focused() == target;
    }

private Q_SLOTS:
    void trustAServerByKeyboard()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.key(Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(shown(f.item(u"serverAddressField"_s)));
        QQuickItem *address = f.item(u"serverAddressField"_s);
        QTRY_COMPARE(f.focused(), address);
        QCOMPARE(text(address), f.server().baseUrl().toString());
        QCOMPARE(text(f.item(u"serverAddressSource"_s)), u"这里保存的地址"_s);
        QCOMPARE(f.namelessElements(), QStringList());

        // Tab to "测试连接" and press it: the certificate is not one the system vouches for.
        QVERIFY(tabTo(f, f.item(u"testConnectionButton"_s)));
        f.key(Qt::Key_Space);
        QTRY_VERIFY2(text(f.item(u"connectionResult"_s)).startsWith(u"证书不受系统信任"_s),
                     qPrintable(text(f.item(u"connectionResult"_s))));
        QVERIFY(shown(f.item(u"certificateDetails"_s)));
        const QString fingerprint = text(f.item(u"certificateFingerprint"_s));
        QCOMPARE(fingerprint.size(), 95);
        QVERIFY(shown(f.item(u"trustCertificateButton"_s)));
        QCOMPARE(f.namelessElements(), QStringList());
        f.screenshot(u"preferences-untrusted"_s);

        QVERIFY(tabTo(f, f.item(u"trustCertificateButton"_s)));
        f.key(Qt::Key_Space);
        QTRY_VERIFY(text(f.item(u"connectionResult"_s)).startsWith(u"连接成功"_s));
        QVERIFY(!shown(f.item(u"trustCertificateButton"_s)));
        QVERIFY(f.trust().hasPin(f.server().baseUrl()));

        // The About dialog, from the page, names the server and that certificate.
        QVERIFY(tabTo(f, f.item(u"aboutButton"_s)));
        f.key(Qt::Key_Space);
        QTRY_VERIFY(shown(f.item(u"aboutFingerprint"_s)));
        QCOMPARE(text(f.item(u"aboutFingerprint"_s)), fingerprint);
        QCOMPARE(text(f.item(u"aboutVersion"_s)), u"版本 " LENDWISE_VERSION ""_s);
        QCOMPARE(text(f.item(u"aboutLicense"_s)), u"按 Apache License 2.0 发布"_s);
        QCOMPARE(text(f.item(u"aboutServer"_s)), f.server().baseUrl().toString());
        f.screenshot(u"about"_s);
        QTRY_COMPARE(f.focused(), f.item(u"aboutCloseButton"_s));
        QCOMPARE(f.namelessElements(), QStringList());
        // Escape closes the dialog on top, not the page under it.
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(f.item(u"aboutFingerprint"_s)));
        QVERIFY(shown(f.item(u"serverAddressField"_s)));
        f.key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(f.item(u"serverAddressField"_s)));
    }

    // A first run whose default server does not answer offers the server page at once; once
    // the default server has answered, later runs ask no more. An address someone chose is
    // theirs to mend and is not checked.
    void firstRun_data()
    {
        QTest::addColumn<ServerUrlSource>("source");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("offered");
        QTest::addRow("default, nobody answers") << ServerUrlSource::Default << false << true;
        QTest::addRow("default, answers") << ServerUrlSource::Default << true << false;
        QTest::addRow("command line, nobody answers") << ServerUrlSource::CommandLine << false << false;
    }
    void firstRun()
    {
        QFETCH(ServerUrlSource, source);
        QFETCH(bool, listening);
        QFETCH(bool, offered);
        LoopbackServer server;
        server.on(u"/api/app_version"_s, CannedReply::json(R"({"version":"1.0"})"));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        AppConfig config;
        config.serverUrlSource = source;
        config.serverUrl = server.baseUrl();
        if (!listening)
            config.serverUrl.setPort(closed.serverPort());
        closed.close();
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(u"settings.ini"_s));
        QNetworkAccessManager network;
        HttpClient http(&network, server.caCertificates());
        ServerTrust trust(QString{});
        http.setTrust(&trust);
        ServerPreferences preferences(config, &http, &trust, &settings, WindowFixture::fastTiming());
        QCOMPARE(preferences.addressEditable(), source != ServerUrlSource::CommandLine);
        QSignalSpy offers(&preferences, &ServerPreferences::firstRunUnreachable);
        preferences.checkFirstRun();
        if (source != ServerUrlSource::CommandLine)
            QTRY_VERIFY(!preferences.testing() && preferences.outcome() != ServerPreferences::Outcome::None);
        QCOMPARE(offers.size(), offered ? 1 : 0);
        if (listening) {
            preferences.checkFirstRun();
            QCOMPARE(preferences.outcome(), ServerPreferences::Outcome::Reachable);
            QVERIFY(!preferences.testing());
        }
    }

    void firstRunOpensTheServerPage()
    {
        WindowFixture f;
        QVERIFY(f.start());
        QVERIFY(!shown(f.item(u"serverAddressField"_s)));
        Q_EMIT f.preferences().firstRunUnreachable();
        QTRY_VERIFY(shown(f.item(u"serverAddressField"_s)));
    }

    // The footer offers the same page to the mouse.
    void footerLinkOpensThePage()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.scrollToEnd();
        QQuickItem *link = f.item(u"preferencesLink"_s);
        QTRY_VERIFY(shown(link));
        f.click(link);
        QTRY_VERIFY(shown(f.item(u"serverAddressField"_s)));
    }

    // A saved address is for the next start; an address that is not https is refused with
    // the reason, and nothing is saved.
    void savingAnAddress()
    {
        WindowFixture f;
        QVERIFY(f.start());
        f.key(Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(shown(f.item(u"serverAddressField"_s)));
        QQuickItem *address = f.item(u"serverAddressField"_s);
        address->setProperty("text", u"http://books.example.org"_s);
        f.click(f.item(u"saveServerButton"_s));
        QTRY_VERIFY(text(f.item(u"preferencesStatus"_s)).contains(u"https"_s));
        QCOMPARE(f.preferences().savedAddress(), QString());
        address->setProperty("text", u"https://books.example.org"_s);
        f.click(f.item(u"saveServerButton"_s));
        QTRY_COMPARE(text(f.item(u"preferencesStatus"_s)), u"已保存，重新启动 Lendwise 后连接新地址"_s);
        QCOMPARE(f.preferences().savedAddress(), u"https://books.example.org"_s);
    }
};

QTEST_MAIN(TestPreferences)
#include "test_preferences.moc"
