#pragma once

#include "app/shared/FolderText.h"
#include "app/shared/FormLogic.h"
#include "app/shared/HeldKeys.h"
#include "textfile/FileSystem.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace corvinel {
class Settings;
}  // namespace corvinel

// The program's one window on Linux: two edit boxes for the mailbox and
// report folders, the buttons "Extract e-mail messages" and "Exit", and
// labels, built from the shared design (FormDesign.h). The window turns Qt's
// events into calls of the shared handler logic (FormLogic.h) and shows what
// it asks for.
class TForm1 : public QWidget, private corvinel::FormView {
    Q_OBJECT

public:
    // Shows the error box: an error icon, an OK button, `title` and `text`,
    // and returns when it is closed.
    using ErrorPresenter = std::function<void(QWidget* window, const QString& title, const QString& text)>;

    // Builds the window and its controls and runs FormCreate. `settings` holds
    // the stored folders for the whole run; `programPath` is the program's own
    // file, which gives the version in the title and the error box's title;
    // `presentError` shows the error box (by default a modal QMessageBox);
    // the Extract action works on the files of `fileSystem`; `now` tells the
    // time for the double-click test (by default the steady clock).
    TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError = {},
           corvinel::FileSystem& fileSystem = corvinel::systemFileSystem(), QWidget* parent = nullptr,
           std::function<corvinel::FormLogic::Clock::time_point()> now = corvinel::FormLogic::Clock::now);
    ~TForm1() override;

    // The controls, each with the object name of its member; their places,
    // sizes and captions stand in the shared design.
    QPushButton* btnExit;
    QPushButton* btnExtractEmailMessages;
    QLineEdit* eEudoraSpamMailboxLocation;
    QLineEdit* eSpamcopReportingFileLocation;
    QLabel* lblAuthor;
    QLabel* lblEudoraSpamMailboxLocation;
    QLabel* lblMessageCount;
    QLabel* lblNoWarranty1;
    QLabel* lblNoWarranty2;
    QLabel* lblSpamcopReportingFileLocation;

    // The handlers, as FormLogic.h describes them. An edit box stands for
    // the bytes its text shows (see FolderText).
    void btnExitClick() { m_logic.btnExitClick(); }
    void btnExtractEmailMessagesClick() { m_logic.btnExtractEmailMessagesClick(); }
    void eEudoraSpamMailboxLocationExit() { m_logic.eEudoraSpamMailboxLocationExit(); }
    void eSpamcopReportingFileLocationExit() { m_logic.eSpamcopReportingFileLocationExit(); }
    void FormCreate() { m_logic.FormCreate(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns a move of the application's focus into focusMovedTo when the
    // focus arrives in this window; a move to another window, or to nothing,
    // is no exit from an edit box.
    void dispatchFocusChange(QWidget* old, QWidget* now);
    // The control of this window that `widget` is, for the focus rule.
    std::optional<corvinel::FocusControl> focusControl(QWidget* widget) const;
    void createControls();

    // FormView
    void setCaption(const std::string& caption) override;
    std::string editText(corvinel::EditBoxId editBox) const override;
    void setEditText(corvinel::EditBoxId editBox, const std::string& folder) override;
    void setMessageCountCaption(const std::string& caption) override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void closeWindow() override;
    void setBusyCursor(bool busy) override;
    void beginDroppingInput() override;
    void endDroppingInput() override;
    std::chrono::milliseconds doubleClickInterval() const override;

    // The folders the two edit boxes show, with their bytes.
    corvinel::FolderText m_mailboxFolder;
    corvinel::FolderText m_reportFolder;
    ErrorPresenter m_presentError;
    // The keys that press a focused button, so that a key held down presses
    // it once.
    corvinel::HeldKeys m_heldKeys;
    std::unique_ptr<QObject> m_inputDropper;
    QScrollArea* m_scrollArea;
    QWidget* m_clientArea;
    corvinel::FormLogic m_logic;
};

// The program's one window while it exists.
extern TForm1* Form1;
