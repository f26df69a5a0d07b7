// The progress of a run as the desktop's launcher entry hears it: the
// com.canonical.Unity.LauncherEntry Update signal on the session bus. Run
// under dbus-run-session, with a session bus of its own.
#include "WrittenFiles.h"
#include "app/qt/CorvinelUnit.h"
#include "app/qt/LauncherEntry.h"
#include "settings/Settings.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using corvinel::ControlId;

// Notes every Update signal seen on the session bus.
class UpdateListener : public QObject {
    Q_OBJECT

public:
    // The two arguments of one signal, in the order they are sent: the URI of the desktop entry,
    // then the map of its properties.
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    // In order of arrival. It grows only while the event loop runs, which is why the tests read it
    // after a QTRY_ macro.
    std::vector<Update> updates;

    // Must be called before the signal is sent, since the bus keeps nothing for later subscribers.
    // False means that the subscription failed.
    bool listen()
    {
        // The empty service and path match any sender and any object.
        return QDBusConnection::sessionBus().connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                                     "Update", this, SLOT(onUpdate(QDBusMessage)));
    }

public slots:
    void onUpdate(const QDBusMessage& message)
    {
        // The nested map arrives as a QDBusArgument, which qdbus_cast unpacks. A signal without
        // exactly two arguments is not noted, so a test waiting for it times out.
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2)
            updates.push_back({arguments[0].toString(), qdbus_cast<QVariantMap>(arguments[1])});
    }
};

class LauncherEntryTest : public QObject {
    Q_OBJECT

private slots:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void progressOfTheDesktopEntryIsSent()
    {
        UpdateListener listener;
        QVERIFY(listener.listen());
        LauncherEntry entry("corvinel.desktop");
        // 250 is expected back as 0.25: the amount is given in thousandths and sent as a fraction
        // of 1.
        entry.showProgress(corvinel::TaskbarProgress::Normal, 250);
        QTRY_COMPARE(listener.updates.size(), std::size_t(1));
        QCOMPARE(listener.updates[0].appUri, QString("application://corvinel.desktop"));
        QCOMPARE(listener.updates[0].properties.value("progress").toDouble(), 0.25);
        QCOMPARE(listener.updates[0].properties.value("progress-visible").toBool(), true);

        entry.showProgress(corvinel::TaskbarProgress::None, 0);
        QTRY_COMPARE(listener.updates.size(), std::size_t(2));
        QCOMPARE(listener.updates[1].properties.value("progress-visible").toBool(), false);
    }

    // The window's own taskbar entry is the launcher entry: at the end of a
    // run its progress is taken away.
    void aRunOfTheWindowEndsWithTheProgressHidden()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The closing slash is needed, as file names are appended directly to these paths.
        const QString mail = dir.filePath("mail") + "/";
        const QString reports = dir.filePath("reports") + "/";
        QVERIFY(QDir().mkpath(mail) && QDir().mkpath(reports));
        QVERIFY(corvinel::test::writeBytes(mail + "_spam.mbx", "From ???@??? Mon\r\nSubject: one\r\n"));
        QVERIFY(corvinel::test::writeBytes(dir.filePath("Corvinel.ini"), (mail + "\r\n" + reports + "\r\n").toUtf8()));
        // Done before the settings and the window are made, so that they start in the folder
        // holding this Corvinel.ini.
        QVERIFY(QDir::setCurrent(dir.path()));

        UpdateListener listener;
        QVERIFY(listener.listen());
        corvinel::Settings settings;
        TForm1 window(settings, QCoreApplication::applicationFilePath().toStdString(), [](QWidget*, auto&, auto&) {});
        window.show();
        QTest::mouseClick(window.button(ControlId::btnExtractEmailMessages), Qt::LeftButton);
        QTRY_VERIFY(!window.running());
        // The end of the run and the delivery of its signals are separate events, so each is
        // waited for.
        QTRY_VERIFY(!listener.updates.empty());
        QCOMPARE(listener.updates.back().appUri, QString("application://corvinel.desktop"));
        QCOMPARE(listener.updates.back().properties.value("progress-visible").toBool(), false);
        QCOMPARE(QFileInfo(reports + "_spamcop_1.scx").size(), 14);
    }
};

QTEST_MAIN(LauncherEntryTest)
#include "LauncherEntryTest.moc"
