#pragma once

#include "detail/holdings.h"
#include "places/library_places.h"
#include "records/records.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Everything one holdings card shows, from the library's answer and the card's own flags.
class HoldingsCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant lib READ libValue WRITE setLib NOTIFY changed)
    Q_PROPERTY(QVariant book READ bookValue WRITE setBook NOTIFY changed)
    Q_PROPERTY(QString libraryName READ libraryName WRITE setLibraryName NOTIFY changed)
    // The code of the library chosen now; `libraryName` is its name.
    Q_PROPERTY(QString libraryCode READ libraryCode WRITE setLibraryCode NOTIFY changed)
    // The name the answer is shown and copied under: that of the library it came from.
    Q_PROPERTY(QString shownLibraryName READ shownLibraryName NOTIFY changed)
    Q_PROPERTY(bool onlyAvailableCopies READ onlyAvailableCopies WRITE setOnlyAvailableCopies NOTIFY changed)
    Q_PROPERTY(bool showAllHoldings READ showAllHoldings WRITE setShowAllHoldings NOTIFY changed)
    Q_PROPERTY(int copyFeedback READ copyFeedback WRITE setCopyFeedback NOTIFY copyFeedbackChanged)

    Q_PROPERTY(QString bigStatus READ bigStatus NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool showCounts READ showCounts NOTIFY changed)
    Q_PROPERTY(QString countsText READ countsText NOTIFY changed)
    Q_PROPERTY(bool showFilter READ showFilter NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasHoldings READ hasHoldings NOTIFY changed)
    Q_PROPERTY(bool showNoDetail READ showNoDetail NOTIFY changed)
    // Rows: { statusText, available, callno, location, due, accessibleName }.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // Copies of a city network under the branches that hold them, when they name two or more:
    // { heading, accessibleName, rows }, the reader's nearest branch with a copy first. Empty
    // otherwise, and the card shows `rows` as before.
    Q_PROPERTY(bool grouped READ grouped NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    // The libraries of the list, to find a branch's place by its name or code.
    Q_PROPERTY(QVariantList libraries READ libraries WRITE setLibraries NOTIFY changed)
    Q_PROPERTY(QVariant readerPlace READ readerPlaceValue WRITE setReaderPlace NOTIFY changed)
    Q_PROPERTY(bool showFold READ showFold NOTIFY changed)
    Q_PROPERTY(QString foldText READ foldText NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY copiedChanged)
    // The wider of the two labels: the button keeps its width when it says it copied.
    Q_PROPERTY(QString copiedLabel READ copiedLabel CONSTANT)

public:
    explicit HoldingsCardModel(QObject *parent = nullptr);

    const LibraryResult &lib() const { return m_lib; }
    QVariant libValue() const { return QVariant::fromValue(m_lib); }
    void setLib(const QVariant &value);
    void setLib(const LibraryResult &lib);
    QVariant bookValue() const { return QVariant::fromValue(m_book); }
    void setBook(const QVariant &value);
    void setBook(const Book &book);
    const QString &libraryName() const { return m_libraryName; }
    void setLibraryName(const QString &name);
    const QString &libraryCode() const { return m_libraryCode; }
    void setLibraryCode(const QString &code);
    QString shownLibraryName() const;
    bool onlyAvailableCopies() const { return m_onlyAvailable; }
    void setOnlyAvailableCopies(bool on);
    bool showAllHoldings() const { return m_showAll; }
    void setShowAllHoldings(bool on);
    int copyFeedback() const { return m_copyFeedback; }
    void setCopyFeedback(int ms);

    QString bigStatus() const;
    QColor statusColor() const;
    bool showCounts() const;
    QString countsText() const;
    bool showFilter() const;
    QString errorText() const;
    bool hasHoldings() const;
    bool showNoDetail() const;
    QVariantList rows() const;
    bool grouped() const;
    QVariantList groups() const;
    QVariantList libraries() const { return toVariantList(m_libraries); }
    void setLibraries(const QVariantList &values);
    void setLibraries(const QList<Library> &libraries);
    QVariant readerPlaceValue() const { return QVariant::fromValue(m_place); }
    void setReaderPlace(const QVariant &place);
    void setReaderPlace(const lendwise::places::ReaderPlace &place);
    bool showFold() const;
    QString foldText() const;
    QString accessibleName() const;
    bool copied() const { return m_copied; }
    QString copyLabel() const;
    QString copySymbol() const;
    static QString copiedLabel();

    // The summary as it would be copied now.
    QString summary() const;
    // Copies the summary; true when it is on the clipboard (and `copied` holds for a while).
    Q_INVOKABLE bool copyLibraryInfo();

Q_SIGNALS:
    void changed();
    void copiedChanged();
    void copyFeedbackChanged();

private:
    void setCopied(bool copied);
    // The copies shown now, after the filter and the fold.
    QList<Holding> shownHoldings() const;
    QList<Holdings::BranchGroup> branchGroups() const;

    LibraryResult m_lib;
    Book m_book;
    QString m_libraryName;
    QString m_libraryCode;
    QList<Library> m_libraries;
    lendwise::places::ReaderPlace m_place;
    bool m_onlyAvailable = false;
    bool m_showAll = false;
    int m_copyFeedback = 1500;
    bool m_copied = false;
};
