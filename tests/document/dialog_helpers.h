#pragma once

#include "gui/common_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

// Answers Codi1's dialogs from a script while it lives, and records what each dialog was
// offered as its initial name.
class ScriptedDialogs {
public:
    struct Shown {
        shell::CommonDialog::Mode mode;
        QString offeredName;
    };

    ScriptedDialogs()
    {
        shell::testing::setDialogAnswerer(
            [this](shell::CommonDialog::Mode mode, const shell::CommonDialog& d) {
                shown.push_back({mode, d.fileName()});
                std::optional<QString> a;
                if (!answers.empty()) {
                    a = std::move(answers.front());
                    answers.pop_front();
                }
                return a;
            });
    }
    ~ScriptedDialogs() { shell::testing::setDialogAnswerer({}); }

    void choose(const QString& path) { answers.push_back(path); }
    void cancel() { answers.push_back(std::nullopt); }

    std::deque<std::optional<QString>> answers;
    std::vector<Shown> shown;
};

// Runs a step once the next modal dialog of the given type is up (e.g. the real QFileDialog).
// A check that fails in the step returns from the step only; the dialog is then closed, so
// the command that opened it returns and the test ends as failed instead of waiting forever.
template <class Dialog> void whenModal(std::function<void(Dialog*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            const QPointer<QDialog> dialog = d;
            step(d);
            if (QTest::currentTestFailed() && dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    timer->start();
}
