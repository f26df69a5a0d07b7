#pragma once

#include "app/EditBoxExits.h"
#include "app/FolderText.h"
#include "app/RunGuard.h"
#include "textfile/FileSystem.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace corvinel {
class IoError;
class Settings;
}  // namespace corvinel

// The program's one window: two edit boxes for the mailbox and report
// folders, the buttons "Extract e-mail messages" and "Exit", and labels. Each
// handler reads the controls, makes one call into the core (the Extract action
// or the settings) and shows the result; a failure shows the error box and
// leaves the window ready for the next event.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Shows the error box: an error icon, an OK button, `title` and `text`,
    // and returns when it is closed.
    using ErrorPresenter = std::function<void(QWidget* window, const QString& title, const QString& text)>;

    // Builds the window and its controls and runs FormCreate. `settings` holds
    // the stored folders for the whole run; `programPath` is the program's own
    // file, which gives the version in the title and the error box's title;
    // `presentError` shows the error box (by default a modal QMessageBox);
    // the Extract action works on the files of `fileSystem`.
    TForm1(corvinel::Settings& settings, std::string programPath, ErrorPresenter presentError = {},
           corvinel::FileSystem& fileSystem = corvinel::systemFileSystem(), QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, each with the object name of its member; their places,
    // sizes and captions stand in the design table of CorvinelUnit.cpp.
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

    // Stores both folders in the settings file, then closes the window; when
    // the settings cannot be saved the error box shows and the window stays.
    void btnExitClick();
    // Runs the Extract action with the stored folders and the texts of both
    // edit boxes, under a busy cursor; shows the count in lblMessageCount.
    void btnExtractEmailMessagesClick();
    // Store the folder of their edit box (the bytes its text stands for, see
    // FolderText) as the stored folder, when the edit box counts as left (see
    // EditBoxExits).
    void eEudoraSpamMailboxLocationExit();
    void eSpamcopReportingFileLocationExit();
    // Start-up: settings defaults, the title with the program's file version,
    // the settings file, then the edit boxes. A failure to load the settings
    // shows the error box and leaves the edit boxes at their design text.
    void FormCreate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns a move of the application's focus into focusMovedTo when the
    // focus arrives in this window; a move to another window, or to nothing,
    // is no exit from an edit box.
    void dispatchFocusChange(QWidget* old, QWidget* now);
    // The focus moved to `control` of this window: runs the exit handler of
    // the edit box this leaves, if any.
    void focusMovedTo(QWidget* control);
    // A click on a button: the focus moves to it first, then its handler
    // runs. A click on "Extract e-mail messages" starts a run only as the
    // RunGuard allows; input the person made during the run is dropped.
    void dispatchClick(QPushButton* button);
    void runExtraction();
    // Shows a folder value in its edit box.
    void showFolder(QLineEdit* edit, corvinel::FolderText& text, const std::string& bytes);
    void showIoError(const corvinel::IoError& error);
    void createControls();

    corvinel::Settings& m_settings;
    corvinel::FileSystem& m_fileSystem;
    corvinel::RunGuard m_runGuard;
    corvinel::EditBoxExits m_editBoxExits;
    // The folders the two edit boxes show, with their bytes.
    corvinel::FolderText m_mailboxFolder;
    corvinel::FolderText m_reportFolder;
    std::string m_programPath;
    ErrorPresenter m_presentError;
    QScrollArea* m_scrollArea;
    QWidget* m_clientArea;
};

// The program's one window while it exists.
extern TForm1* Form1;
