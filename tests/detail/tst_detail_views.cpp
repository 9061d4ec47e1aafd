#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lendwise_DetailPlugin)

using namespace Qt::StringLiterals;

class DetailViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moduleLoads();
};

void DetailViewsTest::moduleLoads()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lendwise.Detail\n"
                      "Item { LibrarySelector { model: null } }",
                      QUrl::fromLocalFile(QDir::current().filePath(u"smoke.qml"_s)));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
}

QTEST_MAIN(DetailViewsTest)
#include "tst_detail_views.moc"
