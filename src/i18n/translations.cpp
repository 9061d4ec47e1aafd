#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace Translations {

bool install(QCoreApplication *application, UiLanguage language)
{
    // Qt's own texts (the command line's help, for one) come from Qt's catalogues: English is
    // their own language, and the Chinese ones exist only where the system installed them.
    const QString qtCatalogue = language == UiLanguage::TraditionalChinese ? u"qtbase_zh_TW"_s
        : language == UiLanguage::SimplifiedChinese                        ? u"qtbase_zh_CN"_s
                                                                           : QString();
    if (!qtCatalogue.isEmpty()) {
        auto *qt = new QTranslator(application);
        if (qt->load(qtCatalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    }

    const QString name = catalogueName(language);
    if (name.isEmpty())
        return true;
    auto *ours = new QTranslator(application);
    if (!ours->load(u":/i18n/lendwise_"_s + name + u".qm"_s)) {
        delete ours;
        return false;
    }
    QCoreApplication::installTranslator(ours);
    return true;
}

} // namespace Translations
