#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Collects the message boxes the program shows while it is in scope and closes each one, so
// a command that reports a failure returns and the test can read what the user was told.
class MessageCatcher {
public:
    MessageCatcher()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sweep(); });
        m_timer.start();
    }
    const QStringList& texts()
    {
        sweep();
        return m_texts;
    }
    QString all() { return texts().join(QLatin1Char('\n')); }

private:
    void sweep()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("caught").toBool())
                continue;
            box->setProperty("caught", true);
            m_texts.append(box->text() + QLatin1Char('\n') + box->informativeText());
            box->done(QMessageBox::Ok);
        }
    }
    QTimer m_timer;
    QStringList m_texts;
};
