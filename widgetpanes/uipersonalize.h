#ifndef UIPERSONALIZE_H
#define UIPERSONALIZE_H

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class uiPersonalizeClass;
}

// "Personal data": edits the logged-in user's own vCard (avatar, full name,
// gender, city, country, e-mail). OK writes it into the account, saves and
// uploads it, tells every connected user to fetch it and raises the
// personal-data event; Cancel keeps everything as stored. The server calls
// block the dialog while they run.
class uiPersonalize : public QDialog
{
    Q_OBJECT

public:
    // Asks for a picture file; an empty name when the user cancels.
    using FilePicker = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    explicit uiPersonalize(QWidget* parent = nullptr);
    ~uiPersonalize() override;

    // QFileDialog::getOpenFileName unless replaced.
    void setFilePicker(FilePicker picker);

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    void loadValues();
    void showAvatar(const QImage& picture);

    QByteArray m_pendingAvatar;
    std::unique_ptr<Ui::uiPersonalizeClass> ui;
    FilePicker m_filePicker;
};

#endif
