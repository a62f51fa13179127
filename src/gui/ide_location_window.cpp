#include "gui/ide_location_window.h"

#include "core/ide_setting.h"
#include "gui/common_dialog.h"
#include "gui/geometry.h"
#include "gui/label_styles.h"
#include "gui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <limits>

namespace {
QPushButton* makeButton(const QString& objectName, const QString& caption, const QRect& place,
                        QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    // Neither Enter nor Esc belongs to a button of this window.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(place);
    return b;
}

// Where browsing starts: beside the program already chosen, else among the system's programs.
// A bare name is the program the run command finds on the search path, not a file in the
// working folder.
QString browseFolder(const QString& current)
{
    QString program = current;
    if (!program.isEmpty() && !QDir::fromNativeSeparators(program).contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (!program.isEmpty()) {
        const QString dir = QFileInfo(program).absolutePath();
        if (QFileInfo(dir).isDir())
            return dir;
    }
#ifdef Q_OS_WIN
    return qEnvironmentVariable("ProgramFiles", QStringLiteral("C:\\Program Files"));
#else
    return QStringLiteral("/usr/bin");
#endif
}
} // namespace

Form4::Form4() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("编译"));
    // A fixed single border: a caption with the close box only, and a size the user cannot
    // change. No owner, so the window has its own task-bar button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const QRect place = shell::twipsRect(3375, 2895, 5775, 1140);
    setGeometry(place);
    setFixedSize(place.size());

    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("..."),
                          shell::twipsRect(5160, 480, 495, 300), this);
    // Its caption "..." means nothing read aloud.
    Command1->setAccessibleName(QStringLiteral("浏览"));
    Command1->setAccessibleDescription(QStringLiteral("选择 Pascal IDE 的程序文件"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(std::numeric_limits<int>::max());
    Text1->setGeometry(shell::twipsRect(840, 480, 4215, 270));
    Text1->setAccessibleName(QStringLiteral("PASCAL IDE所在位置"));
    Text1->setAccessibleDescription(QStringLiteral("运行按钮用这个 Pascal IDE 程序打开当前程序"));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("确定"),
                          shell::twipsRect(2280, 840, 1095, 255), this);

    Label1 = new QLabel(QStringLiteral("请选择PASCAL IDE所在位置"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    shell::styleAsFieldCaption(Label1);
    Label1->setGeometry(shell::twipsRect(0, 120, 3855, 255));

    CommonDialog1 = new shell::CommonDialog(this, QStringLiteral("CommonDialog1"));

    setTabOrder(Command1, Text1);
    setTabOrder(Text1, Command2);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form4::Command2_Click);

    Text1->setText(ide::readIdePath());
}

void Form4::Command1_Click()
{
    CommonDialog1->setInitialDirectory(browseFolder(Text1->text()));
    if (!CommonDialog1->showOpen())
        return;
    IdePath = QDir::toNativeSeparators(CommonDialog1->fileName());
    Text1->setText(IdePath);
    CommonDialog1->setFileName(QString());
    if (const document::Failure stored = ide::storeIdePath(IdePath); stored.failed())
        shell::messages::show(this, {shell::messages::Action::StoreSetting, stored, {}});
}

void Form4::Command2_Click()
{
    close();
}
