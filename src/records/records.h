#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One edition of a book in the catalogue.
struct Book
{
    // MEMBER works where the field has the property's own type. An optional field needs a READ
    // accessor that turns it into a QString or QVariant. CONSTANT means there is no change signal,
    // so a view sees new data only when it is given a new record.
    Q_GADGET
    Q_PROPERTY(QString bookId READ id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitleText CONSTANT)
    Q_PROPERTY(QString author MEMBER author CONSTANT)
    Q_PROPERTY(QString publisher MEMBER publisher CONSTANT)
    Q_PROPERTY(QString pubdate MEMBER pubdate CONSTANT)
    Q_PROPERTY(QString isbn MEMBER isbn CONSTANT)
    Q_PROPERTY(QString callno READ callnoText CONSTANT)
    Q_PROPERTY(QString intro READ introText CONSTANT)
    Q_PROPERTY(QString coverUrl READ coverUrlText CONSTANT)
    Q_PROPERTY(QVariant rating READ ratingValue CONSTANT)
    Q_PROPERTY(QVariant ratingCount READ ratingCountValue CONSTANT)

public:
    QString bookId;
    QString title;
    std::optional<QString> subtitle;
    QString author;
    QString publisher;
    QString pubdate;
    QString isbn;
    std::optional<QString> callno;
    std::optional<QString> intro;
    std::optional<QString> coverUrl;
    std::optional<double> rating;
    std::optional<qint64> ratingCount;

    // Returns a reference into the record, so it must not be kept longer than the record itself.
    const QString &id() const { return bookId; }

    // Views read absent text members as empty and absent numbers as undefined.
    QString subtitleText() const { return subtitle.value_or(QString()); }
    QString callnoText() const { return callno.value_or(QString()); }
    QString introText() const { return intro.value_or(QString()); }
    QString coverUrlText() const { return coverUrl.value_or(QString()); }
    // A rating of 0 stays a valid number, so a view can tell it from no rating at all.
    QVariant ratingValue() const { return rating ? QVariant(*rating) : QVariant(); }
    QVariant ratingCountValue() const { return ratingCount ? QVariant(*ratingCount) : QVariant(); }

    // Compares all members, and an absent optional differs from one holding an empty string,
    // although both look the same through the text accessors.
    friend bool operator==(const Book &, const Book &) = default;
};
// Lets QList move elements as raw bytes when it grows. That holds only while no member points into
// its own object, so check this before adding a field.
Q_DECLARE_TYPEINFO(Book, Q_RELOCATABLE_TYPE);

// Where a library is, by the names of its administrative divisions (GB/T 2260).
struct LibraryRegion
{
    std::optional<QString> province{};
    std::optional<QString> city{};
    std::optional<QString> district{};
    std::optional<QString> code{};
    friend bool operator==(const LibraryRegion &, const LibraryRegion &) = default;
};

// WGS-84 degrees.
struct LibraryLocation
{
    double lat = 0;
    double lon = 0;
    friend bool operator==(const LibraryLocation &, const LibraryLocation &) = default;
};

struct Library
{
    Q_GADGET
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString address READ addressText CONSTANT)
    Q_PROPERTY(QString district READ districtName CONSTANT)

public:
    QString code;
    QString name;
    // The place members are optional: servers from before them send none.
    std::optional<QString> city{};
    std::optional<QString> district{};
    std::optional<QString> address{};
    std::optional<LibraryRegion> region{};
    std::optional<LibraryLocation> location{};
    std::optional<QString> openingHours{}; // OpenStreetMap opening_hours
    std::optional<QString> phone{};
    std::optional<QString> website{};
    std::optional<QString> timeZone{}; // IANA; absent is Asia/Shanghai

    const QString &id() const { return code; }

    QString addressText() const { return address.value_or(QString()); }
    // The region's names, or the flat ones of older answers.
    QString provinceName() const { return region && region->province ? *region->province : QString(); }
    QString cityName() const { return region && region->city ? *region->city : city.value_or(QString()); }
    QString districtName() const
    {
        return region && region->district ? *region->district : district.value_or(QString());
    }

    friend bool operator==(const Library &, const Library &) = default;
};
Q_DECLARE_TYPEINFO(Library, Q_RELOCATABLE_TYPE);

// One copy of a book in a library's answer.
struct Holding
{
    Q_GADGET
    Q_PROPERTY(QString callno READ callnoText CONSTANT)
    Q_PROPERTY(QString location READ locationText CONSTANT)
    Q_PROPERTY(QString branch READ branchText CONSTANT)
    Q_PROPERTY(QString status READ statusValue CONSTANT)
    Q_PROPERTY(QVariant available READ availableValue CONSTANT)
    Q_PROPERTY(QString retudate READ retudateText CONSTANT)
    Q_PROPERTY(QString statusText READ statusText CONSTANT)

public:
    std::optional<QString> callno;
    std::optional<QString> location; // the shelf
    std::optional<QString> branch; // the branch of a city network that holds the copy
    std::optional<QString> status;
    // Has three states: true, false, and not stated. statusText() falls back to status only in the
    // third.
    std::optional<bool> available;
    std::optional<QString> retudate;

    // The one status word shown for the copy.
    QString statusText() const;

    QString callnoText() const { return callno.value_or(QString()); }
    QString locationText() const { return location.value_or(QString()); }
    QString branchText() const { return branch.value_or(QString()); }
    QString statusValue() const { return status.value_or(QString()); }
    QString retudateText() const { return retudate.value_or(QString()); }
    QVariant availableValue() const { return available ? QVariant(*available) : QVariant(); }
    bool isAvailable() const { return available.value_or(false); }

    friend bool operator==(const Holding &, const Holding &) = default;
};
Q_DECLARE_TYPEINFO(Holding, Q_RELOCATABLE_TYPE);

// What one library's answer says about the book. The status word and the flags are read into
// this once, by LibraryResult::outcome(); views, counts and texts switch on it.
enum class HoldingsOutcome {
    Available, // "ok", a copy can be borrowed now
    HeldNoneAvailable, // "ok", every copy is out
    HeldStateUnknown, // "ok", but neither the answer nor any copy says whether one is in
    NotHeld, // "nobook"
    Failed, // "error", an error text, or a status word this client does not know
};

// One library's answer for one book.
struct LibraryResult
{
    Q_GADGET
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QVariant available READ availableValue CONSTANT)
    Q_PROPERTY(qint64 copiesTotal MEMBER copiesTotal CONSTANT)
    Q_PROPERTY(qint64 copiesAvailable MEMBER copiesAvailable CONSTANT)
    Q_PROPERTY(QString error READ errorText CONSTANT)
    Q_PROPERTY(QVariant durationMs READ durationValue CONSTANT)
    Q_PROPERTY(QString source READ sourceText CONSTANT)

public:
    QString code;
    QString name;
    QString status;
    std::optional<bool> available;
    qint64 copiesTotal = 0;
    qint64 copiesAvailable = 0;
    // nullopt means the answer had no list, while an empty list means it had one with no copies.
    // There is no property for it, so it is for C++ code only.
    std::optional<QList<Holding>> holdings;
    std::optional<QString> error;
    std::optional<qint64> durationMs;
    std::optional<QString> source;

    const QString &id() const { return code; }

    // The one reading of `status`, `available` and the copies; records built in code (a
    // failure, a test's answer) get theirs the same way as the ones read from JSON.
    HoldingsOutcome outcome() const;
    // A failure that says it is one ("error" or an error text), as opposed to an unknown word.
    bool failureExplained() const;
    // The library has the book, whether or not a copy is in.
    bool held() const;

    QVariant availableValue() const { return available ? QVariant(*available) : QVariant(); }
    QString errorText() const { return error.value_or(QString()); }
    QVariant durationValue() const { return durationMs ? QVariant(*durationMs) : QVariant(); }
    QString sourceText() const { return source.value_or(QString()); }
};
Q_DECLARE_TYPEINFO(LibraryResult, Q_RELOCATABLE_TYPE);

// Not a gadget, and JobStatus has no property for it, so QML cannot read these counts directly.
struct JobStats
{
    qint64 total = 0;
    qint64 inLibrary = 0;
    qint64 out = 0;
    qint64 unknown = 0;
    qint64 nobook = 0;
    qint64 error = 0;

    friend bool operator==(const JobStats &, const JobStats &) = default;
};

// The outcome of a holdings check.
struct JobStatus
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(qint64 total MEMBER total CONSTANT)
    Q_PROPERTY(qint64 done MEMBER done CONSTANT)
    Q_PROPERTY(QVariantList results READ resultValues CONSTANT)

public:
    QString id;
    QString status;
    qint64 total = 0;
    qint64 done = 0;
    // Set only if the answer carried a book. Like stats, it is not exposed as a property.
    std::optional<Book> book;
    QList<LibraryResult> results;
    std::optional<JobStats> stats;

    // Builds a new list and wraps each result on every call, so a view that reads the property
    // repeatedly pays for it each time.
    QVariantList resultValues() const;
};

// Records reach QML as gadgets inside QVariant.
template<typename T>
QVariantList toVariantList(const QList<T> &values)
{
    QVariantList out;
    out.reserve(values.size());
    // fromValue stores a copy, so the returned list stays valid after the source list is gone.
    for (const T &value : values)
        out.append(QVariant::fromValue(value));
    return out;
}

// The default seed belongs in these declarations alone; repeating it in the definitions would not
// compile.
size_t qHash(const Book &book, size_t seed = 0) noexcept;
size_t qHash(const Library &library, size_t seed = 0) noexcept;
size_t qHash(const Holding &holding, size_t seed = 0) noexcept;

// The macro needs complete types at global scope, so these lines must follow the definitions
// above.
Q_DECLARE_METATYPE(Book)
Q_DECLARE_METATYPE(Library)
Q_DECLARE_METATYPE(Holding)
Q_DECLARE_METATYPE(LibraryResult)
Q_DECLARE_METATYPE(JobStatus)
