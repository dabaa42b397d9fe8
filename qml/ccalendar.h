#ifndef CCALENDAR_H
#define CCALENDAR_H

#include <QDate>
#include <QQuickItem>
#include <QString>

class CDateField;

// A date field with a calendar pop-up, today's date to begin with. Its value
// is the date as year-month-day without leading zeros ("2011-3-7"), while the
// field shows "2011-03-07".
class CCalendar : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString date READ date WRITE setDate)

public:
    explicit CCalendar(QQuickItem* parent = nullptr);

    QString date() const;
    // Takes three parts separated by "-" (empty parts dropped); anything else,
    // or an impossible date, leaves the field as it is. Signals either way.
    void setDate(const QString& date);

    CDateField* field() const { return m_field; }

signals:
    void cdateChanged();

public slots:
    void slotdateChanged(const QDate& date);

protected:
    void componentComplete() override;

private:
    CDateField* m_field;
};

#endif
