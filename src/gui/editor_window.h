#pragma once

#include <QByteArray>
#include <QMainWindow>

#include <array>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
namespace document {
class TextBuffer;
}
namespace shell {
class CommonDialog;
class SourcePane;
} // namespace shell

// The main editor window. It builds its controls, keeps the lower pane fitted to the window,
// and forwards every command (file_commands.h, run_command.h, about_commands.h); it holds no
// document logic itself.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    // The document: Text1 the declaration part (lower), Text2 the main program part (upper).
    shell::SourcePane* Text1;
    shell::SourcePane* Text2;
    std::array<QPushButton*, 4> C1;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Line1;
    QStatusBar* StatusBar1;
    QLabel* statusPanel;
    shell::CommonDialog* Codi1;
    // Never shown: the buffer in which an opened file is searched and split.
    document::TextBuffer* rtf1;
    // The encoding the document is saved in: the one its file was read in (a UTF-8 byte order
    // mark included), or none for a new document, which gets the system's code page.
    QByteArray codePage;
    bool byteOrderMark = false;

    QMenu* filemun;
    QAction* open;
    QAction* savemun;
    QAction* baocun;
    QMenu* shezhimun;
    QAction* pascalideside;
    QMenu* aboutmun;
    QAction* guanyumun;
    QAction* hpmun;
    QAction* emailmun;

    // The shared handler of the button array C1.
    void C1_Click(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls(QWidget* client);
    void Form_Resize();

    int m_lastOuterWidth = -1;
};
