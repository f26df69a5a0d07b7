// What assistive technology is told about the window, through Qt's
// accessibility interfaces on the offscreen platform: the names of the
// controls, the labels that name the edit boxes, and the window itself.
#include "app/qt/CorvinelUnit.h"
#include "settings/Settings.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    // A window over the default folders, in a folder without a settings file.
    std::unique_ptr<TForm1> openWindow()
    {
        auto window = std::make_unique<TForm1>(m_settings, QCoreApplication::applicationFilePath().toStdString(),
                                               [](QWidget*, const QString&, const QString&) {});
        window->show();
        return window;
    }

    QTemporaryDir m_dir;
    QString m_startDir;
    corvinel::Settings m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_startDir); }

    // Each edit box is named by its label's caption and is labelled by it;
    // each button is named by its caption and labelled by nothing.
    void controlsAreNamedAsTheyAreSeen_data()
    {
        QTest::addColumn<QString>("label");  // the control's label, if it has one
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("eEudoraSpamMailboxLocation") << "lblEudoraSpamMailboxLocation"
                                                    << "Eudora Spam Mailbox Location (note trailing \\)"
                                                    << int(QAccessible::EditableText);
        QTest::newRow("eSpamcopReportingFileLocation") << "lblSpamcopReportingFileLocation"
                                                       << "Spamcop Reporting File Location (note trailing \\)"
                                                       << int(QAccessible::EditableText);
        QTest::newRow("btnExtractEmailMessages") << "" << "Extract e-mail messages" << int(QAccessible::Button);
        QTest::newRow("btnExit") << "" << "Exit" << int(QAccessible::Button);
    }

    void controlsAreNamedAsTheyAreSeen()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(int, role);
        const auto window = openWindow();
        auto* control = window->findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);

        const auto labels = accessible->relations(QAccessible::Label);
        if (label.isEmpty()) {
            QVERIFY(labels.isEmpty());
        } else {
            auto* labelWidget = window->findChild<QLabel*>(label);
            QCOMPARE(labelWidget->text(), name);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->object(), labelWidget);
            // The label, for its part, says which control it names.
            const auto named = QAccessible::queryAccessibleInterface(labelWidget)->relations(QAccessible::Labelled);
            QCOMPARE(named.size(), 1);
            QCOMPARE(named.first().first->object(), control);
        }
    }

    // The window is a frame named by its title, and follows the title.
    void windowIsAFrameNamedByItsTitle()
    {
        const auto window = openWindow();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QString("Corvinel"));
        window->setWindowTitle("Corvinel 9.8.7.6");
        QCOMPARE(accessible->text(QAccessible::Name), QString("Corvinel 9.8.7.6"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
