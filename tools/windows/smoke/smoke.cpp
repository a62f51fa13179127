// A window with the pieces the editor is made of: a QScintilla pane with
// Chinese text, a label and the Windows style. With --quit it checks the
// text round trip and exits, for runs without anyone looking.
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscilexerpascal.h>
#include <cstdio>
#include <windows.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool quit = app.arguments().contains(QStringLiteral("--quit"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("KORVANE 冒烟测试"));
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("你好，世界！代码页 %1").arg(GetACP()));
    auto *editor = new QsciScintilla;
    editor->setUtf8(true);
    editor->setLexer(new QsciLexerPascal(editor));
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(0, QStringLiteral("0000"));
    const QString text = QStringLiteral(
        "program Hello;\n{ 中文注释：问候 }\nbegin\n  WriteLn('你好');\nend.\n");
    editor->setText(text);
    layout->addWidget(label);
    layout->addWidget(editor);
    window.resize(520, 300);
    window.show();

    std::printf("style=%s platform=%s acp=%u lines=%d\n",
                qPrintable(app.style()->name()), qPrintable(app.platformName()),
                GetACP(), editor->lines());
    std::fflush(stdout);
    if (quit) {
        if (editor->text() != text) {
            std::fprintf(stderr, "text changed on its way through QScintilla\n");
            return 1;
        }
        QTimer::singleShot(200, &app, &QApplication::quit);
    }
    return app.exec();
}
