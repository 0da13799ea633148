#pragma once

// The status codes the bridge reads, named as RFC 3977 (NNTP), RFC 4643
// (AUTHINFO) and RFC 4644 (streaming) name them.
namespace NntpCode {
inline constexpr int PostingAllowed = 200;
inline constexpr int PostingProhibited = 201;
inline constexpr int StreamingOk = 203;
inline constexpr int ConnectionClosing = 205;
inline constexpr int GroupSelected = 211;
inline constexpr int InformationFollows = 215;
inline constexpr int ArticleFollows = 220;
inline constexpr int HeadFollows = 221;
inline constexpr int ArticleExists = 223;
inline constexpr int TransferOk = 235;
inline constexpr int TakethisAccepted = 239;
inline constexpr int PostingOk = 240;
inline constexpr int AuthAccepted = 281;
inline constexpr int TransferWanted = 335;
inline constexpr int SendArticle = 340;
inline constexpr int PasswordRequired = 381;
inline constexpr int ServiceUnavailable = 400;
inline constexpr int NoSuchGroup = 411;
inline constexpr int NoSuchArticleNumber = 423;
inline constexpr int NoArticleWithThatId = 430;
inline constexpr int TransferNotWanted = 435;
inline constexpr int TransferLater = 436;
inline constexpr int TransferRejected = 437;
inline constexpr int TakethisRejected = 439;
inline constexpr int PostingNotPermitted = 440;
inline constexpr int PostingFailed = 441;
inline constexpr int AuthRequired = 480;
inline constexpr int AuthRejected = 481;
inline constexpr int AuthOutOfSequence = 482;
inline constexpr int SyntaxError = 501;
inline constexpr int CommandUnavailable = 502;

// 1xx to 3xx: the command went through; 4xx and 5xx: it did not.
constexpr bool isFailure(int code)
{
    return code >= 400;
}
} // namespace NntpCode
