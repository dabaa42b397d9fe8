#ifndef CDATEFIELD_H
#define CDATEFIELD_H

#include <QDate>
#include <QObject>
#include <QString>

// The date a calendar field shows, with a date edit's rules: it always holds
// a valid date in its range, and a date that is impossible or out of range is
// refused, leaving the shown one. Shown as "yyyy-MM-dd".
class CDateField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QString text READ text NOTIFY dateChanged)
    Q_PROPERTY(int year READ year NOTIFY dateChanged)
    Q_PROPERTY(int month READ month NOTIFY dateChanged)
    Q_PROPERTY(int day READ day NOTIFY dateChanged)
    Q_PROPERTY(QDate minimumDate READ minimumDate CONSTANT)
    Q_PROPERTY(QDate maximumDate READ maximumDate CONSTANT)

public:
    static constexpr const char* DisplayFormat = "yyyy-MM-dd";

    // Today, in local time.
    explicit CDateField(QObject* parent = nullptr);

    QDate date() const { return m_date; }
    // False, and nothing changed, for an invalid or out-of-range date.
    bool setDate(const QDate& date);
    QString text() const;
    int year() const { return m_date.year(); }
    // 1 to 12.
    int month() const { return m_date.month(); }
    int day() const { return m_date.day(); }
    // What the user typed, in the display format; false when it is no date.
    Q_INVOKABLE bool setText(const QString& text);
    // A day the user picked; month 1 to 12.
    Q_INVOKABLE void setDay(int year, int month, int day) { setDate(QDate(year, month, day)); }
    QDate minimumDate() const;
    QDate maximumDate() const;

signals:
    void dateChanged(const QDate& date);

private:
    QDate m_date;
};

#endif
