/*
 * Answers each message box that is the active modal widget, polling every 10 ms from construction
 * on, so it must be created before the code that opens the box blocks in its own event loop. On
 * each tick that finds a visible box, it counts the box, records what the box showed and then
 * gives the one fixed answer.
 */
#ifndef QUESTIONANSWERER_H
#define QUESTIONANSWERER_H

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Answers the next message box that comes up, as a user would: a click on
// Ok or Cancel, the Escape key, or closing the window. It notes what the box
// showed first.
class QuestionAnswerer : public QObject
{
public:
    enum Answer { Ok, Cancel, Escape, Close };

    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        bool hasParent = false;
    };

    explicit QuestionAnswerer(Answer answer)
        : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &QuestionAnswerer::look);
        m_timer.start();
    }

    int asked() const { return m_asked; }
    const Seen& seen() const { return m_seen; }

private:
    void look()
    {
        // Other modal widgets, or none at all, make the tick return without doing anything.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The count rises on every tick that finds a visible box, so a box still open on the next
        // tick is counted again.
        ++m_asked;
        m_seen.title = box->windowTitle();
        m_seen.text = box->text();
        m_seen.buttons = box->standardButtons();
        // defaultButton() gives a button pointer; it is mapped back to its StandardButton, or
        // NoButton when no default is set.
        m_seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        m_seen.hasParent = box->parentWidget() != nullptr;
        switch (m_answer) {
        case Ok:
            // The button is clicked without a null check, so Ok and Cancel need a box that really
            // has that button.
            box->button(QMessageBox::Ok)->click();
            break;
        case Cancel:
            box->button(QMessageBox::Cancel)->click();
            break;
        case Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Close:
            box->close();
            break;
        }
    }

    Answer m_answer;
    QTimer m_timer;
    int m_asked = 0;
    Seen m_seen;
};

#endif
