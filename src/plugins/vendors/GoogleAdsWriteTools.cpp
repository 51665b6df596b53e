// The five Google Ads tools that change an account. Every argument is checked before the
// first request, so a refused argument never leaves a partial change, and whatever they
// create starts paused.
#include "plugins/vendors/GoogleAdsRESTPlugin.h"

#include "base/GraphemeText.h"
#include "plugins/PluginRESTFrame.h"

#include <QJsonArray>
#include <QPointer>
#include <QUuid>

#include <limits>

namespace qv {

namespace {

using Result = Expected<QJsonObject, PluginGatewayError>;

// `fits` compares these three limits with `GraphemeText::count`, not with `QString::size()`, which
// counts UTF-16 units and would turn down some texts that are short on screen.
constexpr qsizetype kMaxNameCharacters = 128;
constexpr qsizetype kMaxHeadlineCharacters = 30;
constexpr qsizetype kMaxDescriptionCharacters = 90;
// Sent to Google and repeated in the tools' own answers, so what a create reports is the status it
// asked for. `setStatus` is the one tool here that sends the caller's status instead.
const QString kPaused = QStringLiteral("PAUSED");

// A bad argument becomes a `denied` failure, while a campaign budget that comes back without a
// name is `unavailable`. `withSentence` keeps that difference when it extends a failure.
PluginGatewayError argumentsRefused(const GoogleAdsToolArgsError& error)
{
    return PluginGatewayError::denied(error.description());
}

// The limit itself still passes: with a limit of 30, a text of 30 characters fits and one of 31
// does not. A line break refuses the text however short it is.
bool fits(const QString& text, qsizetype maxCharacters)
{
    return GraphemeText::count(text) <= maxCharacters && !pluginTextHasLineBreak(text);
}

// The two errors tell the caller different things: `missing` when `stringArgument` finds no usable
// text under the key, `invalid` when there is a text but `fits` turns it down. The text is
// returned as read, neither shortened nor cleaned up.
GoogleAdsArgument<QString> nameArgument(const QJsonObject& arguments)
{
    const QString key = QStringLiteral("name");
    const auto name = stringArgument(key, arguments);
    if (!name)
        return unexpected(GoogleAdsToolArgsError::missing(key));
    if (!fits(*name, kMaxNameCharacters))
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    return *name;
}

// Used for budgets and ad groups, whose argument keys differ, so the key is passed in and ends up
// in the error. Campaign names take another way, through `campaignResourceNameArgument`, which
// also looks at the customer.
GoogleAdsArgument<QString> resourceNameArgument(const QString& key, const QJsonObject& arguments)
{
    const auto name = stringArgument(key, arguments);
    if (!name)
        return unexpected(GoogleAdsToolArgsError::missing(key));
    if (!isValidResourceName(*name))
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    return *name;
}

// Both bounds are inclusive. With 3 and 15, two texts are refused, while 3 and 15 texts pass the
// count. There is no separate `missing` error: a list shorter than `least`, an empty one included,
// is `invalid`.
GoogleAdsArgument<QStringList> textsArgument(const QString& key, const QJsonObject& arguments, qsizetype least, qsizetype most,
                                             qsizetype maxCharacters)
{
    const QStringList texts = stringArrayArgument(key, arguments);
    if (texts.size() < least || texts.size() > most)
        return unexpected(GoogleAdsToolArgsError::invalid(key));
    // One unfit text refuses the whole list. Dropping it instead would send an ad the caller did
    // not write and could push the list below `least`.
    for (const QString& text : texts) {
        if (!fits(text, maxCharacters))
            return unexpected(GoogleAdsToolArgsError::invalid(key));
    }
    return texts;
}

// Every mutate request in these tools is built here and carries exactly one operation. That is why
// the first resource name of an answer is enough to identify what was created or changed.
QJsonObject operations(const QJsonObject& operation)
{
    return {{QStringLiteral("operations"), QJsonArray{operation}}};
}

// Turns each text into an object with a "text" field and keeps the order, so "A" and "B" become
// [{"text": "A"}, {"text": "B"}].
QJsonArray textAssets(const QStringList& texts)
{
    QJsonArray out;
    for (const QString& text : texts)
        out.append(QJsonObject{{QStringLiteral("text"), text}});
    return out;
}

// The same failure with a sentence added.
PluginGatewayError withSentence(const PluginGatewayError& error, const QString& sentence)
{
    // The kind has to survive, because it separates a refusal from an outage. `denied` stays
    // `denied`; any other kind comes back as `unavailable`.
    const QString text = error.description() + QStringLiteral(" ") + sentence;
    return error.kind() == PluginGatewayError::Kind::denied ? PluginGatewayError::denied(text) : PluginGatewayError::unavailable(text);
}

} // namespace

// Runs up to three requests one after the other, each started in the callback of the one before:
// create the budget, create the campaign that points at it and, if the campaign fails, remove the
// budget again. Each branch ends in one call of `done`, and an early return is the only way a
// later step is skipped.
void GoogleAdsRESTPlugin::createCampaign(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    const auto name = nameArgument(arguments);
    if (!name)
        return done(unexpected(argumentsRefused(name.error())));
    const auto amount = googleAdsAmountArgument(arguments);
    if (!amount)
        return done(unexpected(argumentsRefused(amount.error())));
    const auto channel = channelTypeArgument(arguments);
    if (!channel)
        return done(unexpected(argumentsRefused(channel.error())));
    // Both addresses are built before anything is sent. If the campaign address failed only after
    // the budget was created, the budget would be left behind without a campaign.
    const QString prefix = QStringLiteral("customers/") + *customer;
    const auto budgetURL = googleAdsURL(api, prefix + QStringLiteral("/campaignBudgets:mutate"));
    if (!budgetURL)
        return done(unexpected(budgetURL.error()));
    const auto campaignURL = googleAdsURL(api, prefix + QStringLiteral("/campaigns:mutate"));
    if (!campaignURL)
        return done(unexpected(campaignURL.error()));

    // Eight hex digits of a random UUID keep budget names apart when two campaigns are given the
    // same name. "Spring" may get the budget "Spring budget 3F2A91BC" the first time and another
    // ending the next.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    // Micros are millionths of the account's currency unit, so 12.50 is sent as "12500000". The
    // number travels as text, the usual JSON form of a 64-bit integer in Google's APIs, which
    // avoids rounding through a double. `explicitlyShared` is false because the budget serves this
    // one campaign.
    const QJsonObject budget{{QStringLiteral("name"), *name + QStringLiteral(" budget ") + suffix},
                             {QStringLiteral("deliveryMethod"), QStringLiteral("STANDARD")},
                             {QStringLiteral("amountMicros"), QString::number(amount->micros)},
                             {QStringLiteral("explicitlyShared"), false}};
    // The context may be destroyed while the budget request is under way. A QPointer then turns
    // null, where a raw pointer captured for the two later requests would dangle.
    const QPointer<QObject> guard(context);
    // The callbacks capture this copy rather than `this`, so the second and third request do not
    // reach back into the plugin object.
    const Sender send = sender();
    send.request(*budgetURL, "POST", operations({{QStringLiteral("create"), budget}}), *login, context,
            [send, guard, customer = *customer, login = *login, name = *name, amount = amount->micros, channel = *channel,
             budgetURL = *budgetURL, campaignURL = *campaignURL, done](Result budgetAnswer) {
        if (!budgetAnswer)
            return done(budgetAnswer);
        // The campaign must name its budget, so a successful answer without a resource name ends
        // the run here, before a campaign is attempted.
        const std::optional<QString> budgetName = firstResourceName(*budgetAnswer);
        if (!budgetName)
            return done(unexpected(PluginGatewayError::unavailable(
                QStringLiteral("Google Ads created no budget for this campaign. Nothing was enabled."))));
        // Decides the networks. "SEARCH" turns on Google search and the search network and turns
        // off the content network; any other channel gets the reverse. Partner search stays off in
        // both cases.
        const bool search = channel == QLatin1String("SEARCH");
        const QJsonObject campaign{
            {QStringLiteral("name"), name},
            {QStringLiteral("campaignBudget"), *budgetName},
            {QStringLiteral("advertisingChannelType"), channel},
            {QStringLiteral("status"), kPaused},
            {QStringLiteral("manualCpc"), QJsonObject()},
            {QStringLiteral("networkSettings"), QJsonObject{{QStringLiteral("targetGoogleSearch"), search},
                                                            {QStringLiteral("targetSearchNetwork"), search},
                                                            {QStringLiteral("targetContentNetwork"), !search},
                                                            {QStringLiteral("targetPartnerSearchNetwork"), false}}}};
        send.request(campaignURL, "POST", operations({{QStringLiteral("create"), campaign}}), login, guard,
                [send, guard, customer, login, amount, budgetURL, budgetName = *budgetName, done](Result campaignAnswer) {
            if (campaignAnswer) {
                // The campaign exists at this point, so an answer without a resource name still
                // counts as success and yields an empty name. The amount is a plain number here,
                // unlike the text form sent to Google.
                return done(QJsonObject{{QStringLiteral("customerId"), customer},
                                        {QStringLiteral("campaignResourceName"), firstResourceName(*campaignAnswer).value_or(QString())},
                                        {QStringLiteral("budgetResourceName"), budgetName},
                                        {QStringLiteral("status"), kPaused},
                                        {QStringLiteral("amountMicros"), qint64(amount)},
                                        {QStringLiteral("note"), QStringLiteral("Created paused. It does not spend until someone enables it.")}});
            }
            // A budget without its campaign would sit in the account; Google refuses the
            // removal while a campaign uses it, so a campaign that did get made is safe.
            const PluginGatewayError failure = campaignAnswer.error();
            // The campaign's failure is copied into the callback because the answer holding it is
            // gone by the time the removal is answered. The removal's outcome never replaces it
            // and only picks the sentence added to it.
            send.request(budgetURL, "POST", operations({{QStringLiteral("remove"), budgetName}}), login, guard,
                    [failure, budgetName, done](Result removed) {
                // The caller gets an error in both cases. When the removal failed, the message
                // carries the budget's resource name, the one thing needed to find the leftover in
                // the account.
                done(unexpected(withSentence(failure, removed ? QStringLiteral("Quorvantel removed the budget it had created.")
                                                              : QStringLiteral("The budget ") + budgetName
                                                                    + QStringLiteral(" was left in the account; delete it in Google Ads."))));
            });
        });
    });
}

// Changes the status of one existing campaign with a single request. Nothing is read first, so the
// earlier status is neither compared nor reported.
void GoogleAdsRESTPlugin::setStatus(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto status = statusArgument(arguments);
    if (!status)
        return done(unexpected(argumentsRefused(status.error())));
    // Needs the customer already checked above, because the campaign argument is resolved against
    // that customer id.
    const auto campaign = campaignResourceNameArgument(arguments, *customer);
    if (!campaign)
        return done(unexpected(argumentsRefused(campaign.error())));
    const auto url = googleAdsURL(api, QStringLiteral("customers/") + *customer + QStringLiteral("/campaigns:mutate"));
    if (!url)
        return done(unexpected(url.error()));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    // The update mask limits the change to the listed field, so the campaign's other settings stay
    // as they are. A field added to the update object has to be added to the mask as well.
    const QJsonObject body = operations({{QStringLiteral("update"), QJsonObject{{QStringLiteral("resourceName"), *campaign},
                                                                                {QStringLiteral("status"), *status}}},
                                         {QStringLiteral("updateMask"), QStringLiteral("status")}});
    request(*url, "POST", body, *login, context, [customer = *customer, campaign = *campaign, status = *status, done](Result answer) {
        if (!answer)
            return done(answer);
        // The status is the one requested, not one read back from Google. If the answer names no
        // resource, the name that was sent is reported, which is right for an update because it
        // targets an existing campaign.
        done(QJsonObject{{QStringLiteral("customerId"), customer},
                         {QStringLiteral("campaignResourceName"), firstResourceName(*answer).value_or(campaign)},
                         {QStringLiteral("status"), status}});
    });
}

// Sets a new amount on an existing budget, addressed by its own resource name and not through a
// campaign. A budget used by several campaigns therefore changes for all of them.
void GoogleAdsRESTPlugin::updateBudget(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto amount = googleAdsAmountArgument(arguments);
    if (!amount)
        return done(unexpected(argumentsRefused(amount.error())));
    const auto budget = resourceNameArgument(QStringLiteral("budget_resource_name"), arguments);
    if (!budget)
        return done(unexpected(argumentsRefused(budget.error())));
    const auto url = googleAdsURL(api, QStringLiteral("customers/") + *customer + QStringLiteral("/campaignBudgets:mutate"));
    if (!url)
        return done(unexpected(url.error()));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    // The mask spells the field `amount_micros` while the object spells it `amountMicros`; both
    // mean the same field and have to stay in step. The amount is sent as text here too.
    const QJsonObject body
        = operations({{QStringLiteral("update"), QJsonObject{{QStringLiteral("resourceName"), *budget},
                                                             {QStringLiteral("amountMicros"), QString::number(amount->micros)}}},
                      {QStringLiteral("updateMask"), QStringLiteral("amount_micros")}});
    request(*url, "POST", body, *login, context, [customer = *customer, budget = *budget, amount = amount->micros, done](Result answer) {
        if (!answer)
            return done(answer);
        // Reports the amount that was asked for, with the sent budget name standing in when the
        // answer has none.
        done(QJsonObject{{QStringLiteral("customerId"), customer},
                         {QStringLiteral("budgetResourceName"), firstResourceName(*answer).value_or(budget)},
                         {QStringLiteral("amountMicros"), qint64(amount)}});
    });
}

// Creates one ad group under an existing campaign, addressed by the campaign name resolved for
// this customer.
void GoogleAdsRESTPlugin::createAdGroup(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto campaign = campaignResourceNameArgument(arguments, *customer);
    if (!campaign)
        return done(unexpected(argumentsRefused(campaign.error())));
    const auto name = nameArgument(arguments);
    if (!name)
        return done(unexpected(argumentsRefused(name.error())));
    QJsonObject group{{QStringLiteral("name"), *name},
                      {QStringLiteral("campaign"), *campaign},
                      {QStringLiteral("status"), kPaused},
                      {QStringLiteral("type"), QStringLiteral("SEARCH_STANDARD")}};
    // The bid is optional. The default of 0 fails the test for at least 1, so `cpcBidMicros` is
    // left out of the request instead of being sent as a zero bid. A bid of 1500000, or 1.50 in
    // the account's currency, is sent as the text "1500000".
    if (const int64_t bid = pluginIntegerArgument(arguments, QStringLiteral("cpc_bid_micros"), 0, 0, std::numeric_limits<int64_t>::max()); bid >= 1)
        group.insert(QStringLiteral("cpcBidMicros"), QString::number(bid));
    const auto url = googleAdsURL(api, QStringLiteral("customers/") + *customer + QStringLiteral("/adGroups:mutate"));
    if (!url)
        return done(unexpected(url.error()));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    request(*url, "POST", operations({{QStringLiteral("create"), group}}), *login, context, [customer = *customer, done](Result answer) {
        if (!answer)
            return done(answer);
        // A new ad group has no name known beforehand, so unlike the updates there is nothing to
        // fall back on, and a missing resource name is reported as empty text.
        done(QJsonObject{{QStringLiteral("customerId"), customer},
                         {QStringLiteral("adGroupResourceName"), firstResourceName(*answer).value_or(QString())},
                         {QStringLiteral("status"), kPaused}});
    });
}

// Creates one responsive search ad in an existing ad group. The texts are measured locally first,
// so an overlong headline is reported under its argument key without a request to Google.
void GoogleAdsRESTPlugin::createAd(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto group = resourceNameArgument(QStringLiteral("ad_group_resource_name"), arguments);
    if (!group)
        return done(unexpected(argumentsRefused(group.error())));
    const auto finalURL = finalURLArgument(arguments);
    if (!finalURL)
        return done(unexpected(argumentsRefused(finalURL.error())));
    // Google Ads takes 3 to 15 headlines of up to 30 characters for a responsive search ad, and 2
    // to 4 descriptions of up to 90. The bounds here and in the next check follow that.
    const auto headlines = textsArgument(QStringLiteral("headlines"), arguments, 3, 15, kMaxHeadlineCharacters);
    if (!headlines)
        return done(unexpected(argumentsRefused(headlines.error())));
    const auto descriptions = textsArgument(QStringLiteral("descriptions"), arguments, 2, 4, kMaxDescriptionCharacters);
    if (!descriptions)
        return done(unexpected(argumentsRefused(descriptions.error())));
    const auto url = googleAdsURL(api, QStringLiteral("customers/") + *customer + QStringLiteral("/adGroupAds:mutate"));
    if (!url)
        return done(unexpected(url.error()));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    // The ad group and the status belong to the outer object, which ties an ad to its group; the
    // address and the texts belong to the ad inside it. Google expects a list of final addresses,
    // so the single one is wrapped in an array.
    const QJsonObject ad{{QStringLiteral("adGroup"), *group},
                         {QStringLiteral("status"), kPaused},
                         {QStringLiteral("ad"), QJsonObject{{QStringLiteral("finalUrls"), QJsonArray{*finalURL}},
                                                            {QStringLiteral("responsiveSearchAd"),
                                                             QJsonObject{{QStringLiteral("headlines"), textAssets(*headlines)},
                                                                         {QStringLiteral("descriptions"), textAssets(*descriptions)}}}}}};
    request(*url, "POST", operations({{QStringLiteral("create"), ad}}), *login, context, [customer = *customer, done](Result answer) {
        if (!answer)
            return done(answer);
        done(QJsonObject{{QStringLiteral("customerId"), customer},
                         {QStringLiteral("adGroupAdResourceName"), firstResourceName(*answer).value_or(QString())},
                         {QStringLiteral("status"), kPaused},
                         {QStringLiteral("note"), QStringLiteral("Created paused. Enable it only after the builder approves the spend.")}});
    });
}

} // namespace qv
