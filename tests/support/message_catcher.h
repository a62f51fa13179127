#pragma once

#include "gui/messages.h"

#include <QStringList>

#include <vector>

// Takes every message the program shows while it lives, in place of a box, so a command that
// reports a failure returns at once and the test can read what the user was told.
class MessageCatcher {
public:
    MessageCatcher()
    {
        shell::messages::testing::setSink(
            [this](const shell::messages::Message& m, const QString& text) {
                caught.push_back(m);
                m_texts.append(text);
            });
    }
    ~MessageCatcher() { shell::messages::testing::setSink({}); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    const QStringList& texts() const { return m_texts; }
    QString all() const { return m_texts.join(QLatin1Char('\n')); }
    void clear()
    {
        caught.clear();
        m_texts.clear();
    }

    std::vector<shell::messages::Message> caught;

private:
    QStringList m_texts;
};
