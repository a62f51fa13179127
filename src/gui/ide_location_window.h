#pragma once

#include <QWidget>

namespace shell {
class CommonDialog;
}
class QLabel;
class QLineEdit;
class QPushButton;

// The IDE location window: the user picks the IDE's executable with the browse button, and
// the pick is stored. Its path field is where the run command takes the IDE path from, so
// a path typed by hand is used while the window exists but is never stored.
class Form4 : public QWidget {
    Q_OBJECT
public:
    Form4(); // Load: fills the field from the stored setting

    QPushButton* Command1;
    QLineEdit* Text1;
    QPushButton* Command2;
    QLabel* Label1;
    shell::CommonDialog* CommonDialog1;
    QString IdePath; // the path last chosen with Command1

    void Command1_Click();
    void Command2_Click();
};
