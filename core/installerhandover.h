#ifndef INSTALLERHANDOVER_H
#define INSTALLERHANDOVER_H

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

// Offers an installer that the update worker downloaded for this version and
// opens it when the user agrees. The questions and the opener are
// replaceable so that tests answer and capture them.
class InstallerHandOver
{
    Q_DECLARE_TR_FUNCTIONS(InstallerHandOver)
public:
    enum class Result {
        NoInstaller,  // nothing waiting
        Declined,     // the user answered No
        OpenFailed,   // the error was shown; start normally
        HandedOver    // the installer runs: stop every thread and exit 0
    };

    using Question = std::function<bool(const QString& title, const QString& text)>;
    using Notice = std::function<void(const QString& title, const QString& text)>;
    using Opener = std::function<bool(const QUrl& url)>;

    InstallerHandOver();

    static QString installerPath(int version);

    void setQuestion(Question question) { m_question = std::move(question); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    Result run(int version) const;

private:
    Question m_question;
    Notice m_notice;
    Opener m_opener;
};

#endif
