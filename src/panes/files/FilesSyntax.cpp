#include "panes/files/FilesSyntax.h"

namespace qv {

QString filesSyntaxRole::rawValue(FilesSyntaxRole role)
{
    switch (role) {
    case FilesSyntaxRole::comment: return QStringLiteral("comment");
    case FilesSyntaxRole::string: return QStringLiteral("string");
    case FilesSyntaxRole::number: return QStringLiteral("number");
    case FilesSyntaxRole::keyword: return QStringLiteral("keyword");
    case FilesSyntaxRole::type: return QStringLiteral("type");
    case FilesSyntaxRole::attribute: return QStringLiteral("attribute");
    case FilesSyntaxRole::punctuation: return QStringLiteral("punctuation");
    }
    return {};
}

FilesWordSet::FilesWordSet(const char* spaceSeparated)
    : m_words(QString::fromLatin1(spaceSeparated).split(u' ', Qt::SkipEmptyParts))
{
    m_index.reserve(m_words.size());
    for (const QString& word : std::as_const(m_words))
        m_index.insert(QStringView(word));
}

const FilesWordSet& FilesWordSet::none()
{
    static const FilesWordSet set("");
    return set;
}

namespace {

// Function-local statics: built on first use, once, even when several threads ask at once.
#define QV_WORDS(name, list)                                                                  \
    const FilesWordSet& name()                                                                \
    {                                                                                         \
        static const FilesWordSet set(list);                                                  \
        return set;                                                                           \
    }

QV_WORDS(swiftKeywords,
         "actor any as associatedtype async await borrowing break case catch class consume "
         "consuming continue convenience default defer deinit didSet do dynamic each else enum "
         "extension fallthrough fileprivate final for func get guard if import in indirect infix "
         "init inout internal is isolated lazy let macro mutating nonisolated nonmutating open "
         "operator optional override package postfix precedencegroup prefix private protocol "
         "public repeat required rethrows return sending set some static struct subscript super "
         "switch throw throws try typealias unowned var weak where while willSet yield")
QV_WORDS(swiftConstants,
         "Any AnyObject Array Bool CGFloat Character Data Date Dictionary Double Error Float Int "
         "Int16 Int32 Int64 Int8 Never Optional Result Self Sendable Set String Substring Task "
         "UInt UInt16 UInt32 UInt64 UInt8 URL UUID Void false nil self true")
QV_WORDS(cLikeKeywords,
         "abstract as assert auto base break case catch class companion const constexpr continue "
         "data default delegate delete do dynamic else enum event explicit export extends extern "
         "external final finally fun for foreach friend get goto if implements implicit import in "
         "inline instanceof interface internal is lateinit lock match mutable namespace native new "
         "noexcept object operator out override package params private protected public readonly "
         "ref register reified return sealed set signed sizeof static struct super suspend switch "
         "synchronized template this throw throws trait transient try typedef typename union "
         "unsigned using val var virtual volatile when where while with yield")
QV_WORDS(cLikeConstants,
         "Boolean Double Float Int Integer Long NO Object String YES bool char double false float "
         "int long nil null nullptr short size_t true uint32_t uint64_t uint8_t void")
QV_WORDS(goKeywords,
         "break case chan const continue default defer else fallthrough for func go goto if import "
         "interface map package range return select struct switch type var")
QV_WORDS(goConstants,
         "any bool byte comparable complex128 complex64 error false float32 float64 int int16 "
         "int32 int64 int8 iota nil rune string true uint uint16 uint32 uint64 uint8 uintptr")
QV_WORDS(rustKeywords,
         "as async await break const continue crate dyn else enum extern fn for if impl in let "
         "loop match mod move mut pub ref return static struct super trait type union unsafe use "
         "where while yield")
QV_WORDS(rustConstants,
         "Box Err None Ok Option Result Self Some String Vec bool char f32 f64 false i128 i16 i32 "
         "i64 i8 isize self str true u128 u16 u32 u64 u8 usize")
QV_WORDS(pythonKeywords,
         "and as assert async await break case class continue def del elif else except finally "
         "for from global if import in is lambda match nonlocal not or pass raise return try "
         "while with yield")
QV_WORDS(pythonConstants,
         "False None NotImplemented True bool bytes dict float frozenset int list object self set "
         "str tuple type")
QV_WORDS(rubyKeywords,
         "alias and begin break case class def defined? do else elsif end ensure for if in module "
         "next not or redo require require_relative rescue retry return self super then undef "
         "unless until when while yield")
QV_WORDS(rubyConstants, "__FILE__ false nil true")
QV_WORDS(phpKeywords,
         "abstract and array as break callable case catch class clone const continue declare "
         "default do echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile "
         "enum extends final finally fn for foreach function global goto if implements include "
         "include_once instanceof insteadof interface isset list match namespace new or print "
         "private protected public readonly require require_once return static switch throw trait "
         "try unset use var while xor yield")
QV_WORDS(phpConstants,
         "FALSE NULL TRUE bool false float int mixed null object self string this true void")
QV_WORDS(javascriptKeywords,
         "abstract as async await break case catch class const constructor continue debugger "
         "declare default delete do else enum export extends finally for from function get if "
         "implements import in infer instanceof interface is keyof let namespace new of override "
         "private protected public readonly return satisfies set static super switch this throw "
         "try type typeof var void while with yield")
QV_WORDS(javascriptConstants,
         "Array Boolean Date Error Infinity JSON Map Math NaN Number Object Promise Set String "
         "Symbol any bigint boolean console false globalThis never null number object string "
         "symbol true undefined unknown")
QV_WORDS(jsonConstants, "false null true")
QV_WORDS(shellKeywords,
         "alias break case cd continue declare do done echo elif else esac eval exec exit export "
         "fi for function if in local read readonly return select set shift source then trap "
         "unalias unset until while")
QV_WORDS(shellConstants, "false true")
QV_WORDS(yamlConstants,
         "False N No NULL Null OFF ON Off On TRUE True Y Yes false n no null off on true y yes ~")
QV_WORDS(cssKeywords, "and from important not only to")
QV_WORDS(cssConstants,
         "absolute auto block bold border-box center column fixed flex grid hidden inherit "
         "initial inline inline-block none relative row solid sticky transparent unset")
QV_WORDS(sqlKeywords,
         "add all alter and as asc begin between by case cast column commit constraint create "
         "cross delete desc distinct drop else end exists foreign from full group having if in "
         "index inner insert into is join key left like limit not offset on or order outer "
         "primary references returning right rollback select set table then transaction union "
         "unique update using values view when where with")
QV_WORDS(sqlConstants,
         "boolean date false float int integer jsonb null numeric text timestamp true uuid varchar")
QV_WORDS(makefileKeywords,
         "define else endef endif export ifdef ifeq ifndef ifneq include override unexport vpath")
QV_WORDS(dockerfileKeywords,
         "ADD ARG CMD COPY ENTRYPOINT ENV EXPOSE FROM HEALTHCHECK LABEL MAINTAINER ONBUILD RUN "
         "SHELL STOPSIGNAL USER VOLUME WORKDIR AS")
QV_WORDS(luaKeywords,
         "and break do else elseif end for function goto if in local not or repeat return then "
         "until while")
QV_WORDS(luaConstants, "false nil self true")

#undef QV_WORDS

using R = FilesSyntaxRole;

const QString kTripleDouble = QStringLiteral("\"\"\"");
const QString kTripleSingle = QStringLiteral("'''");

FilesBlockRule slashStar(bool nests)
{
    return {QStringLiteral("/*"), QStringLiteral("*/"), R::comment, nests};
}

FilesQuoteRule quote(const char* delimiter, bool escapes, bool spansLines)
{
    return {QString::fromLatin1(delimiter), escapes, spansLines, R::string};
}

// The one-line double and single quotes most languages share.
QList<FilesQuoteRule> doubleAndSingleOneLine()
{
    return {quote("\"", true, false), quote("'", true, false)};
}

} // namespace

FilesSyntaxRules FilesSyntaxRules::forLanguage(FilesLanguage language)
{
    FilesSyntaxRules r;
    const auto hash = QStringLiteral("#");
    switch (language) {
    case FilesLanguage::swift:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(true)};
        r.quotes = {quote("\"\"\"", true, true), quote("\"", true, false)};
        r.keywords = &swiftKeywords();
        r.constants = &swiftConstants();
        r.sigils = {U'@'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::cLike:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(false)};
        r.linePrefixes = {{hash, R::attribute, false}};
        r.quotes = {quote("\"\"\"", true, true), quote("\"", true, false), quote("'", true, false)};
        r.keywords = &cLikeKeywords();
        r.constants = &cLikeConstants();
        r.sigils = {U'@'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::go:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(false)};
        r.quotes = {quote("`", false, true), quote("\"", true, false), quote("'", true, false)};
        r.keywords = &goKeywords();
        r.constants = &goConstants();
        r.scansNumbers = true;
        break;
    case FilesLanguage::rust:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(true)};
        r.linePrefixes = {{QStringLiteral("#["), R::attribute, false}};
        r.quotes = {quote("\"", true, true)};
        r.keywords = &rustKeywords();
        r.constants = &rustConstants();
        r.sigils = {U'\''};
        r.scansNumbers = true;
        break;
    case FilesLanguage::python:
        r.lineComments = {hash};
        r.blocks = {{kTripleDouble, kTripleDouble, R::string, false},
                    {kTripleSingle, kTripleSingle, R::string, false}};
        r.quotes = doubleAndSingleOneLine();
        r.keywords = &pythonKeywords();
        r.constants = &pythonConstants();
        r.sigils = {U'@'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::ruby:
        r.lineComments = {hash};
        r.lineCommentsNeedBoundary = true;
        r.blocks = {{QStringLiteral("=begin"), QStringLiteral("=end"), R::comment, false}};
        r.quotes = doubleAndSingleOneLine();
        r.keywords = &rubyKeywords();
        r.constants = &rubyConstants();
        r.sigils = {U'@', U'$', U':'};
        r.identifierExtras = {U'?', U'!'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::php:
        r.lineComments = {QStringLiteral("//"), hash};
        r.blocks = {slashStar(false)};
        r.quotes = doubleAndSingleOneLine();
        r.keywords = &phpKeywords();
        r.constants = &phpConstants();
        r.sigils = {U'$', U'#'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::javascript:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(false)};
        r.quotes = {quote("`", true, true), quote("\"", true, false), quote("'", true, false)};
        r.keywords = &javascriptKeywords();
        r.constants = &javascriptConstants();
        r.sigils = {U'@'};
        r.identifierExtras = {U'$'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::json:
        r.lineComments = {QStringLiteral("//")};
        r.blocks = {slashStar(false)};
        r.quotes = {quote("\"", true, false)};
        r.constants = &jsonConstants();
        r.scansNumbers = true;
        break;
    case FilesLanguage::shell:
        r.lineComments = {hash};
        r.lineCommentsNeedBoundary = true;
        r.quotes = {quote("\"", true, true), quote("'", false, true)};
        r.keywords = &shellKeywords();
        r.constants = &shellConstants();
        r.sigils = {U'$'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::yaml:
        r.lineComments = {hash};
        r.lineCommentsNeedBoundary = true;
        r.linePrefixes = {{QStringLiteral("---"), R::attribute, false},
                          {QStringLiteral("- "), R::punctuation, true}};
        r.quotes = doubleAndSingleOneLine();
        r.constants = &yamlConstants();
        r.sigils = {U'&', U'*'};
        r.identifierExtras = {U'-'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::toml:
        r.lineComments = {hash, QStringLiteral(";")};
        r.lineCommentsNeedBoundary = true;
        r.linePrefixes = {{QStringLiteral("["), R::attribute, false}};
        r.quotes = {quote("\"\"\"", true, true), quote("\"", true, false), quote("'", true, false)};
        r.constants = &jsonConstants();
        r.identifierExtras = {U'-', U'.'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::markdown:
        r.blocks = {{QStringLiteral("```"), QStringLiteral("```"), R::string, false}};
        r.linePrefixes = {{hash, R::keyword, false},
                          {QStringLiteral(">"), R::comment, false},
                          {QStringLiteral("- "), R::punctuation, true},
                          {QStringLiteral("* "), R::punctuation, true},
                          {QStringLiteral("|"), R::punctuation, true}};
        r.quotes = {quote("`", false, false)};
        break;
    case FilesLanguage::markup:
        r.blocks = {{QStringLiteral("<!--"), QStringLiteral("-->"), R::comment, false}};
        r.quotes = doubleAndSingleOneLine();
        r.identifierExtras = {U'-', U':', U'.'};
        r.scansTags = true;
        break;
    case FilesLanguage::css:
        r.blocks = {slashStar(false)};
        r.quotes = doubleAndSingleOneLine();
        r.keywords = &cssKeywords();
        r.constants = &cssConstants();
        r.sigils = {U'@', U'#', U'$'};
        r.identifierExtras = {U'-'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::sql:
        r.lineComments = {QStringLiteral("--")};
        r.blocks = {slashStar(false)};
        r.quotes = {quote("'", false, false), quote("\"", false, false)};
        r.keywords = &sqlKeywords();
        r.constants = &sqlConstants();
        r.scansNumbers = true;
        break;
    case FilesLanguage::makefile:
        r.lineComments = {hash};
        r.lineCommentsNeedBoundary = true;
        r.quotes = {quote("\"", true, true), quote("'", false, true)};
        r.keywords = &makefileKeywords();
        r.sigils = {U'$'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::dockerfile:
        r.lineComments = {hash};
        r.quotes = {quote("\"", true, true), quote("'", false, true)};
        r.keywords = &dockerfileKeywords();
        r.sigils = {U'$'};
        r.scansNumbers = true;
        break;
    case FilesLanguage::lua:
        r.lineComments = {QStringLiteral("--")};
        r.blocks = {{QStringLiteral("--[["), QStringLiteral("]]"), R::comment, false}};
        r.quotes = doubleAndSingleOneLine();
        r.keywords = &luaKeywords();
        r.constants = &luaConstants();
        r.scansNumbers = true;
        break;
    case FilesLanguage::plain:
        break;
    }
    return r;
}

} // namespace qv
