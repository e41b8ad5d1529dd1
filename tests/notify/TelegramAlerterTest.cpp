/*
 * Drives TTelegramAlerter against LoopbackHttpServer and RefusingPort to check the exact request
 * it posts, which settings let Send start a sender at all, and how a sender ends on silence or
 * refusal. Send returns at once and the post happens on a background sender. Each test therefore
 * waits with WaitForTelegramSenders before reading the server's records, and the fixture's
 * TearDown repeats that wait. The remaining tests call the free helpers for timeouts, URL building
 * and credential form directly.
 */
#include "TelegramAlerter.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "TelegramTestValues.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TTelegramEndpoint Endpoint(const std::string& base)
{
    TTelegramEndpoint e;
    e.BaseUrl = base;
    // The four limits sum to 1200 ms. By the defaults test below, the first two form the connect
    // limit and all four form the total.
    e.Timeouts = {200ms, 200ms, 300ms, 500ms};
    return e;
}

void Arm(TTelegramAlerter& alerter, const std::string& chatId = kValidChatId)
{
    alerter.SetCredentials(kValidToken, chatId);
    alerter.SetEnabled(true);
}

// Every test leaves no sender behind for the next one.
class TelegramSender : public testing::Test {
protected:
    // A sender left running could post to the next test's server or change what
    // TelegramSendsInFlight reports there.
    void TearDown() override { EXPECT_TRUE(WaitForTelegramSenders(10s)); }
};

struct BodyCase {
    const char* Name;
    std::string ChatId;
    std::string Text;
    std::string Body;
};
// PrintTo makes gtest print only the case name instead of every field's raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.Name; }

class TelegramSendBodyTest : public TelegramSender, public testing::WithParamInterface<BodyCase> { };

TEST_P(TelegramSendBodyTest, PostsExactlyThisFormToSendMessage)
{
    LoopbackHttpServer server;
    TTelegramAlerter alerter(Endpoint(server.BaseUrl()));
    Arm(alerter, GetParam().ChatId);
    alerter.Send(GetParam().Text);

    // Requests are read only once every sender has finished, so the single record is complete.
    ASSERT_TRUE(WaitForTelegramSenders(10s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/bot" + kValidToken + "/sendMessage");
    EXPECT_EQ(r.Headers.at("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(r.Body, GetParam().Body);
}

// The expected bodies show that a blank becomes %20 rather than +. The characters +, /, :, &, =
// and line breaks become upper-case %XX. Letters, digits and . _ - ~ pass unchanged, and an @ in a
// chat id is kept.
INSTANTIATE_TEST_SUITE_P(Examples, TelegramSendBodyTest,
    testing::Values(BodyCase {"ColonAndBlanks", "123456789", "Scan done: 3 files",
                        "chat_id=123456789&text=Scan%20done%3A%203%20files"},
        BodyCase {"UmlautTildeHyphenSlash", kValidChatId, "\xC3\xA4~-/x", "chat_id=-1001234567890&text=%C3%A4~-%2Fx"},
        BodyCase {"PlusAndLineBreak", kValidChatId, "1+1\r\nnext", "chat_id=-1001234567890&text=1%2B1%0D%0Anext"},
        BodyCase {"UnreservedKept", kValidChatId, "A.z_0-9~", "chat_id=-1001234567890&text=A.z_0-9~"},
        BodyCase {"EmptyText", kValidChatId, "", "chat_id=-1001234567890&text="},
        BodyCase {"ChannelName", "@my_channel", "hi", "chat_id=@my_channel&text=hi"},
        // A username passes the form check with any characters; they must not add form fields.
        BodyCase {"ChatIdCannotInjectFields", "@abcde&text=x", "hi", "chat_id=@abcde%26text%3Dx&text=hi"},
        // A non-UTF-8 file name in a notice still gives a text the server accepts.
        BodyCase {"InvalidUtf8BecomesReplacementCharacter", kValidChatId,
            "a\xFF"
            "b\xC3",
            "chat_id=-1001234567890&text=a%EF%BF%BDb%EF%BF%BD"},
        BodyCase {"EmojiFourBytes", kValidChatId, "\xF0\x9F\x98\x80", "chat_id=-1001234567890&text=%F0%9F%98%80"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TelegramSender, SendsOneRequestPerMessage)
{
    LoopbackHttpServer server;
    TTelegramAlerter alerter(Endpoint(server.BaseUrl()));
    Arm(alerter);
    alerter.Send("one");
    alerter.Send("two");
    alerter.Send("three");

    ASSERT_TRUE(WaitForTelegramSenders(10s));
    std::vector<std::string> bodies;
    for (const auto& r : server.Requests())
        bodies.push_back(r.Body);
    // Senders may finish in any order, so the bodies are sorted before comparing.
    std::sort(bodies.begin(), bodies.end());
    const std::string head = "chat_id=" + kValidChatId + "&text=";
    EXPECT_EQ(bodies, (std::vector<std::string> {head + "one", head + "three", head + "two"}));
}

TEST_F(TelegramSender, SenderKeepsItsCopiesWhenCredentialsChangeAndTheAlerterIsGone)
{
    LoopbackHttpServer server;
    {
        TTelegramAlerter alerter(Endpoint(server.BaseUrl()));
        Arm(alerter);
        alerter.Send("first");
        // Both the credential change and the alerter's destruction come after Send. The expected
        // target and body still carry the first pair, so the sender must work from what it had at
        // Send time.
        alerter.SetCredentials("987654321:ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "55555");
    }
    ASSERT_TRUE(WaitForTelegramSenders(10s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target, "/bot" + kValidToken + "/sendMessage");
    EXPECT_EQ(requests[0].Body, "chat_id=" + kValidChatId + "&text=first");
}

struct DropCase {
    const char* Name;
    bool Enabled;
    std::string Token;
    std::string ChatId;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.Name; }

class TelegramDropTest : public TelegramSender, public testing::WithParamInterface<DropCase> { };

TEST_P(TelegramDropTest, SendStartsNoThreadAndPostsNothing)
{
    LoopbackHttpServer server;
    TTelegramAlerter alerter(Endpoint(server.BaseUrl()));
    alerter.SetCredentials(GetParam().Token, GetParam().ChatId);
    alerter.SetEnabled(GetParam().Enabled);
    alerter.Send("dropped");

    // Checked right after Send returns: a zero count shows no sender was started, and the 300 ms
    // wait shows nothing reached the server.
    EXPECT_EQ(TelegramSendsInFlight(), 0);
    EXPECT_FALSE(server.WaitForRequests(1, 300));
}

INSTANTIATE_TEST_SUITE_P(Gating, TelegramDropTest,
    testing::Values(DropCase {"Disabled", false, kValidToken, kValidChatId},
        DropCase {"EmptyChatId", true, kValidToken, ""}, DropCase {"EmptyToken", true, "", kValidChatId},
        DropCase {"NeverArmed", false, "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TelegramSender, GivesUpOnAServerThatNeverAnswersWithoutRetrying)
{
    LoopbackHttpServer server(LoopbackHttpServer::Mode::NeverAnswer);
    TTelegramAlerter alerter(Endpoint(server.BaseUrl())); // 1200 ms for the whole request
    Arm(alerter);
    const uint32_t start = GetTickCount();
    alerter.Send("anyone there?");
    EXPECT_EQ(TelegramSendsInFlight(), 1); // Send itself returned at once

    // This proves the request arrived. The server stays silent, so only the client's own limits
    // can end the sender.
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    // A bounded wait really is bounded while the sender hangs.
    EXPECT_FALSE(WaitForTelegramSenders(100ms));
    ASSERT_TRUE(WaitForTelegramSenders(10s));
    const uint32_t elapsed = GetTickCount() - start;
    // With a 1200 ms budget the run takes at least about 1000 ms. The 6000 ms ceiling still fails
    // an unbounded wait.
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 6000u);

    ASSERT_TRUE(server.WaitForRequests(1, 2000, true));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The tick subtraction is unsigned. A gap of at least 900 ms shows the client held the
    // connection for most of its budget, and the single record shows it did not retry.
    EXPECT_GE(requests[0].ClosedTick - requests[0].ReceivedTick, 900u);
}

TEST_F(TelegramSender, RefusedConnectionEndsTheSenderQuietly)
{
    RefusingPort port;
    TTelegramAlerter alerter(Endpoint(port.BaseUrl()));
    Arm(alerter);
    const uint32_t start = GetTickCount();
    alerter.Send("nobody listens");
    ASSERT_TRUE(WaitForTelegramSenders(10s));
    // Unlike the silent server, a refusal must end the sender well inside the 1200 ms budget.
    EXPECT_LT(GetTickCount() - start, 1000u); // refused at once, not timed out
}

TEST(TelegramEndpoint, DefaultsAreTheRealHostAndTheFullTimeouts)
{
    const TTelegramEndpoint e;
    EXPECT_EQ(e.BaseUrl, "https://api.telegram.org");
    // Per these expectations, ConnectMs adds the first two limits and TotalMs adds all four.
    const TCurlTimeouts curl = TelegramCurlTimeouts(e.Timeouts);
    EXPECT_EQ(curl.ConnectMs, 10000); // resolve 5 s + connect 5 s
    EXPECT_EQ(curl.TotalMs, 35000); // + send 10 s + receive 15 s
    // Zero would mean "no limit" to libcurl.
    EXPECT_EQ(TelegramCurlTimeouts({0ms, 0ms, 0ms, 0ms}).TotalMs, 1);
}

TEST(TelegramUrl, MalformedTokenStaysInsideThePath)
{
    EXPECT_EQ(TelegramSendUrl("https://api.telegram.org", kValidToken),
        "https://api.telegram.org/bot" + kValidToken + "/sendMessage");
    // Each of / ? # @ and the blank is percent-encoded so the token cannot leave its path segment,
    // while : is kept.
    EXPECT_EQ(
        TelegramSendUrl("https://h", "1:a/../x?y#z@e v"), "https://h/bot1:a%2F..%2Fx%3Fy%23z%40e%20v/sendMessage");
}

struct FormCase {
    const char* Name;
    std::string Text;
    bool Valid;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.Name; }

class BotTokenForm : public testing::TestWithParam<FormCase> { };
// The table fixes the token form: at least one digit, one colon, then at least 30 characters with
// no second colon, full stop or blank.
TEST_P(BotTokenForm, IsJudged) { EXPECT_EQ(TTelegramAlerter::IsValidBotToken(GetParam().Text), GetParam().Valid); }
INSTANTIATE_TEST_SUITE_P(Table, BotTokenForm,
    testing::Values(FormCase {"NineDigitsAnd35Characters", kValidToken, true},
        FormCase {"Exactly30After", "1:" + std::string(30, 'a'), true},
        FormCase {"Only29After", "123456789:" + std::string(29, 'a'), false},
        FormCase {"LetterBeforeColon", "12345a789:" + std::string(35, 'a'), false},
        FormCase {"NothingBeforeColon", ":" + std::string(35, 'a'), false},
        FormCase {"FullStopAfter", "123456789:" + std::string(34, 'a') + ".", false},
        FormCase {"SecondColon", "123456789:" + std::string(20, 'a') + ":" + std::string(14, 'a'), false},
        FormCase {"NoColon", std::string(40, '1'), false}, FormCase {"Empty", "", false},
        FormCase {"BlankInside", "123456789:" + std::string(20, 'a') + " " + std::string(14, 'a'), false}),
    [](const auto& info) { return std::string(info.param.Name); });

class ChatIdForm : public testing::TestWithParam<FormCase> { };
// The table accepts five or more digits with at most one leading minus, or @ followed by at least
// five characters. Four digits, a letter among digits and a plus sign are rejected.
TEST_P(ChatIdForm, IsJudged) { EXPECT_EQ(TTelegramAlerter::IsValidChatId(GetParam().Text), GetParam().Valid); }
INSTANTIATE_TEST_SUITE_P(Table, ChatIdForm,
    testing::Values(FormCase {"FiveDigits", "12345", true}, FormCase {"MinusAndThirteenDigits", "-1001234567890", true},
        FormCase {"AtAndFiveLetters", "@abcde", true}, FormCase {"FourDigits", "1234", false},
        FormCase {"MinusAndFourDigits", "-1234", false}, FormCase {"AtAndFourLetters", "@abcd", false},
        FormCase {"LetterAmongDigits", "12a45", false}, FormCase {"LoneMinus", "-", false},
        FormCase {"Empty", "", false}, FormCase {"TwoMinus", "--12345", false}, FormCase {"Plus", "+12345", false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
