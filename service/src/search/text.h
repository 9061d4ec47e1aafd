#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lendwise::service {

// The one form in which titles are stored for matching and queries are compared:
// NFKC (full-width letters become ASCII), case-folded, traditional characters turned
// into simplified ones with OpenCC's tw2s, white space collapsed.
class TextNormaliser
{
public:
    TextNormaliser();
    ~TextNormaliser();
    TextNormaliser(const TextNormaliser &) = delete;
    TextNormaliser &operator=(const TextNormaliser &) = delete;

    QString normalise(const QString &text) const;
    // Every text normalised, spread over several threads with a converter each: OpenCC
    // takes most of the time of importing a large catalogue.
    QStringList normaliseAll(const QStringList &texts) const;
    bool convertsTraditional() const { return m_opencc != nullptr; }

private:
    explicit TextNormaliser(bool convertTraditional);

    void *m_opencc = nullptr;
};

// Digits of a valid ISBN-13 for an ISBN-10 or ISBN-13 written with or without hyphens
// or spaces; nothing when the text is not one or its check digit is wrong.
std::optional<QString> isbn13(const QString &text);
// True for text made only of digits, hyphens, spaces and a check letter X: the user
// meant an ISBN, even an invalid one.
bool looksLikeIsbn(const QString &text);
// Check digit of the first twelve digits of an ISBN-13.
QChar isbn13CheckDigit(QStringView twelveDigits);

// Orders version texts the way the application does: runs of digits as numbers, any
// other character by its value, a text that is used up first before a longer one.
int compareVersions(QStringView a, QStringView b);

// Toneless readings of one Han character, most common first; empty for other characters.
QList<QByteArray> pinyinReadings(char32_t codePoint);

struct PinyinKeys
{
    QList<QByteArray> initials; // "hz" for 活着; every reading of a polyphone gives its own key
    QList<QByteArray> full; // "huozhe"
};

// Keys of a normalised title. Letters and digits pass through as words of their own;
// punctuation is skipped. The number of combinations is bounded so that a title full
// of polyphones cannot blow up the index.
PinyinKeys pinyinKeys(const QString &normalisedTitle);

// The letters of a query typed as pinyin ("Huo Zhe", "chang'an"), lower case, without
// separators; empty when the query holds anything else.
QByteArray pinyinQuery(const QString &normalisedQuery);

} // namespace lendwise::service
