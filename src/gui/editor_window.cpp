#include "gui/editor_window.h"

#include "gui/file_commands.h"

#include "core/contact.h"
#include "core/resize_rule.h"
#include "core/text_buffer.h"
#include "gui/about_commands.h"
#include "gui/accessible_role.h"
#include "gui/app.h"
#include "gui/common_dialog.h"
#include "gui/focus_keys.h"
#include "gui/geometry.h"
#include "gui/keep_panes.h"
#include "gui/label_styles.h"
#include "gui/pane_recovery.h"
#include "gui/run_command.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

namespace {
struct ButtonSpec {
    const char* picture;
    QSize size;
    const char* accessibleName;
    const char* accessibleDescription;
};
} // namespace

Form1::Form1()
{
    setObjectName(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(shell::mainCaption());
    setBackgroundRole(QPalette::Button);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setBackgroundRole(QPalette::Button);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    buildMenus();
    buildControls(client);
    new document::PaneRecovery(*this);

    // The client area starts 6135 x 5355 twips (409 x 357 pixels at 96 DPI), the size the
    // controls are laid out for; the frame around it is the window system's.
    const QSize clientSize = shell::twipsSize(6135, 5355);
    resize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    Text1->setFocus();
}

Form1::~Form1() = default;

void Form1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    auto addMenu = [bar](const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    auto addEntry = [this](QMenu* menu, const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        menu->addAction(a);
        return a;
    };

    filemun = addMenu("filemun", QStringLiteral("文件"));
    open = addEntry(filemun, "open", QStringLiteral("打开"));
    savemun = addEntry(filemun, "savemun", QStringLiteral("保存"));
    baocun = addEntry(filemun, "baocun", QStringLiteral("另存为"));
    shezhimun = addMenu("shezhimun", QStringLiteral("设置"));
    pascalideside = addEntry(shezhimun, "pascalideside", QStringLiteral("PASCAL IDE所在位置"));
    aboutmun = addMenu("aboutmun", QStringLiteral("关于"));
    guanyumun = addEntry(aboutmun, "guanyumun", QStringLiteral("关于"));
    hpmun = addEntry(aboutmun, "hpmun", info::contact::homepageCaption());
    emailmun = addEntry(aboutmun, "emailmun", info::contact::emailCaption());

    connect(open, &QAction::triggered, this, [] { commands::openSource(); });
    connect(savemun, &QAction::triggered, this, [] { Module1::SaveSource(); });
    connect(baocun, &QAction::triggered, this, [] { commands::saveAs(); });
    connect(pascalideside, &QAction::triggered, this, [] { commands::showIdeLocation(); });
    connect(guanyumun, &QAction::triggered, this, [] { commands::showAbout(); });
    connect(hpmun, &QAction::triggered, this, [] { commands::openHomepage(); });
    connect(emailmun, &QAction::triggered, this, [] { commands::openEmail(); });
}

void Form1::buildControls(QWidget* client)
{
    // Created in reverse stacking order: the rule lies under the buttons that cover its left end.
    Line1 = new QFrame(client);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setAutoFillBackground(true);
    {
        QPalette pal = Line1->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::WindowText));
        Line1->setPalette(pal);
    }
    // The client area draws in the face colour's role, which children inherit unless told.
    Line1->setBackgroundRole(QPalette::Window);
    Line1->setGeometry(0, 0, shell::px(6120) + 1, 1);
    // A rule, read as one: not a frame that a screen reader would offer as a control.
    shell::setAccessibleRole(Line1, QAccessible::Separator);

    Label2 =
        shell::placeLabel(QStringLiteral("Label2"), QStringLiteral("主程序部分："),
                          shell::twipsRect(0, 600, 1215, 255), client, shell::styleAsFieldCaption);
    Label1 =
        shell::placeLabel(QStringLiteral("Label1"), QStringLiteral("说明部分："),
                          shell::twipsRect(0, 2400, 1215, 255), client, shell::styleAsFieldCaption);

    Text1 = new shell::SourcePane(QStringLiteral("Text1"), client);
    Text1->setGeometry(shell::twipsRect(0, 2640, 5775, 2295));
    Text1->setAccessibleName(QStringLiteral("说明部分"));
    Text1->setAccessibleDescription(QStringLiteral("程序的声明：常量、类型、变量、过程和函数"));
    Text2 = new shell::SourcePane(QStringLiteral("Text2"), client);
    Text2->setGeometry(shell::twipsRect(0, 840, 5775, 1455));
    Text2->setAccessibleName(QStringLiteral("主程序部分"));
    Text2->setAccessibleDescription(QStringLiteral("主程序：程序运行时执行的语句"));
    // The panes keep Tab for indenting; Ctrl+Tab reaches the window from them as from the
    // buttons.
    shell::moveFocusOnCtrlTab(this);
    connect(Text1, &shell::SourcePane::Change, this, [this] { savemun->setEnabled(true); });
    connect(Text2, &shell::SourcePane::Change, this, [this] { savemun->setEnabled(true); });

    static const ButtonSpec specs[4] = {
        {":/assets/new.bmp", {24, 23}, "新建", "清空两个窗格，开始新程序"},
        {":/assets/open.bmp", {24, 23}, "打开", "打开 Pascal 源文件，分到两个窗格"},
        {":/assets/save.bmp", {24, 23}, "保存", "把两个窗格保存为 Pascal 源文件"},
        {":/assets/run.ico", {32, 32}, "运行", "在设置的 Pascal IDE 中打开当前程序"},
    };
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(client);
        b->setObjectName(QStringLiteral("C1[%1]").arg(i));
        b->setIcon(QIcon(QLatin1String(specs[i].picture)));
        b->setIconSize(specs[i].size);
        b->setAccessibleName(QString::fromUtf8(specs[i].accessibleName));
        b->setAccessibleDescription(QString::fromUtf8(specs[i].accessibleDescription));
        b->setGeometry(shell::twipsRect(480 * i, 0, 495, 495));
        connect(b, &QPushButton::clicked, this, [this, i] { C1_Click(i); });
        C1[i] = b;
    }

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusPanel = new QLabel(QStringLiteral("PASCAL 编辑器"), StatusBar1);
    statusPanel->setObjectName(QStringLiteral("statusPanel"));
    statusPanel->setFixedWidth(shell::px(1440));
    StatusBar1->addWidget(statusPanel);
    StatusBar1->setGeometry(0, shell::px(5355) - shell::px(255), shell::px(6135), shell::px(255));

    Codi1 = new shell::CommonDialog(this, QStringLiteral("Codi1"));
    Codi1->setFilter(QStringLiteral("pas(*.pas)|*.pas|(*.*)|*.*"));

    rtf1 = new document::TextBuffer(this);
    rtf1->setObjectName(QStringLiteral("rtf1"));

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, C1[0]);
    for (int i = 0; i < 3; ++i)
        setTabOrder(C1[i], C1[i + 1]);
}

void Form1::C1_Click(int index)
{
    switch (index) {
    case 0:
        commands::newDocument();
        break;
    case 1:
        commands::openSource();
        break;
    case 2:
        Module1::SaveSource();
        break;
    case 3:
        commands::run();
        break;
    default:
        break;
    }
}

void Form1::Form_Resize()
{
    QWidget* client = centralWidget();
    shell::PaneLayoutInput in;
    // Where the window system reports no frame (offscreen, before mapping) the outer width is
    // the window's own width.
    in.outerWidth = qMax(frameGeometry().width(), width());
    m_lastOuterWidth = frameGeometry().width();
    in.clientHeight = client->height();
    in.statusBarHeight = shell::px(255);
    in.text1Top = Text1->y();
    in.sideMargin = shell::px(150);
    const shell::PaneLayout out = shell::layoutPanes(in);

    if (out.text1Width)
        Text1->resize(*out.text1Width, Text1->height());
    if (out.text2Width)
        Text2->resize(*out.text2Width, Text2->height());
    StatusBar1->setGeometry(0, out.statusBarTop, client->width(), in.statusBarHeight);
    if (out.text1Height)
        Text1->resize(Text1->width(), *out.text1Height);
}

void Form1::resizeEvent(QResizeEvent* event)
{
    // QMainWindow's layout has already placed the client area when this event arrives.
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent* event)
{
    // The window manager reports the frame only after the window is mapped, with a move and
    // no resize; the pane widths depend on the outer width, so follow it.
    QMainWindow::moveEvent(event);
    if (frameGeometry().width() != m_lastOuterWidth)
        Form_Resize();
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Form_Resize();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Nothing is asked: the document goes with the window, a copy of it kept first. Windows
    // that are hidden can no longer be reached once the main window is gone, so they go too;
    // shown ones stay.
    document::keepPanesBeforeDiscarding(*this);
    event->accept();
    shell::windows::disposeHidden(this);
}
