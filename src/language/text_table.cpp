/*
 * Holds the wording in both languages as one constant table and looks texts up by key. Each row
 * pairs a key with a Japanese and an English text, and a newline inside a text starts a new line
 * on screen or in the wrapping. The keys must match what the passes build: story.00 to story.24
 * for the story, bubble. with a hex id and an optional page suffix for the bubbles. kTextRowCount
 * has to equal the number of rows: extra rows don't compile, and a larger count leaves trailing
 * entries without a key for find_text to compare.
 */
#include "language/text_table.h"

#include <cstring>

// Japanese texts use only kana, digits and the punctuation both fonts can place; a voiced kana is
// drawn as its plain kana with the mark above. Story lines are at most 20 tiles, bubble lines 10.
// English story pages are running text that the story pass re-flows; a line that ends without a
// full stop joins the next one unless an empty line stands between them.
const TextRow kTextTable[kTextRowCount] = {
    {"password.prompt", "パスワードをいれてください", "INPUT PASSWORD."},
    {"password.key.ins", "あける", "INS"},
    {"password.key.del", "けずる", "DEL"},
    {"password.key.space", "すすむ", "SPACE"},
    {"password.key.back", "もどる", "BACK"},
    {"password.key.end", "おわり", "END"},
    {"password.grid",
     "0 1 2 3 4 5 6 7 8 9\nA B C D E F G H I J\nK L M N O P Q R S T\nU V W X Y Z a b c d\ne f g h i j k l m n\n"
     "o p q r s t u v w x\ny z • - . , ! ? “ ”",
     "0 1 2 3 4 5 6 7 8 9\nA B C D E F G H I J\nK L M N O P Q R S T\nU V W X Y Z a b c d\ne f g h i j k l m n\n"
     "o p q r s t u v w x\ny z • - . , ! ? “ ”"},
    {"password.try_again", "もういっぺん\nいってみようか", "TRY\nAGAIN!"},
    {"round_start", "ROUND   START", "ROUND   START"},
    {"status_bar", "LIFE\nSCORE\nHIGH\nROUND\nKEY", "LIFE\nSCORE\nHIGH\nROUND\nKEY"},
    {"game_over", "GAME OVER", "GAME OVER"},
    {"game_over.your_password", "パスワード", "PASSWORD"},
    {"game_over.continue", "つづける", "CONTINUE"},
    {"game_over.end", "やめる", "QUIT"},

    {"story.00",
     "ずっと とおい ほしの かなたに、\nブリムという ちいさな\nあおい ほしが あった。\nそこでは プルプルの たみが\n"
     "しずかに くらしていた。",
     "Far beyond the last star lay Blim, a small blue planet where the jelly folk lived in peace."},
    {"story.01",
     "その たにには せんねんの むかしから\nつきの トーテムが たっていた。\nやっつの いしが きせつを めぐらせ、\n"
     "かわを ながしていた。",
     "For a thousand years the Moon Totem stood in their valley. Its eight stones kept the seasons turning and "
     "the rivers running."},
    {"story.02",
     "ある よる、やみの おうが\nてつの ふねで おりてきた。\nおうの ロボットたちは いしを\nのこらず うばい、\n"
     "やっつの とおい ばしょへ\nはこんで いった。",
     "Then one night the Void King came down in his iron ship. His robots took every stone of the Totem and "
     "carried them away to eight far places."},
    {"story.03",
     "ブリムの そらは はいいろに なった。\nはなは とじ、かわは とまり、\nプルプルの たみは\n"
     "つめたく だまりこんだ。",
     "The sky of Blim went grey. The flowers shut, the rivers stood still, and the jelly folk grew quiet and "
     "cold."},
    {"story.04",
     "おうの みはりを すりぬけられる\nちいさな ものが ひとりだけ いた。\nその なは ゾルブラックス。",
     "Only one of them was small enough to slip past the King's guards.\nHis name was Zorblax."},
    {"story.05",
     "ともだちの ピムが いった。\n「この かぎを もっていけ。\nどの とびらの むこうにも\nみちは ある。\n"
     "グロープの みを みつけたら たべろ。\nつよく なれるぞ！」",
     "\"Take this key ring,\" said his friend Pim. \"Every door hides a way on. And eat the glorp fruit if you "
     "find it: it makes you strong!\""},
    {"story.06",
     "ステージ 1・こけの どうくつ\nさいしょの いしは きの ねっこの\nしたで ひかっている。\n"
     "くもに きを つけろ。かみつくぞ。",
     "ROUND 1: THE MOSSY CAVES. The first stone glows somewhere under the roots. Mind the spiders: they bite."},
    {"story.07",
     "さいしょの いしは てのひらの なかで\nあたたかかった。\nとおい ブリムの そらに\nほしが ひとつ もどってきた。",
     "The first stone was warm in his hands. Far away, a single star came back to the grey sky of Blim."},
    {"story.08",
     "ステージ 2・さびた こうざん\nふるい トロッコが いまも\nレールの うえを はしっている。\n"
     "だれも のって いないのに。",
     "ROUND 2: THE RUSTY MINES. Old carts still roll on their rails down here, and nobody is driving them."},
    {"story.09",
     "ふくろの なかに いしが ふたつ。\nブリムの かわが また\nささやきはじめるのが きこえた。",
     "With two stones in his bag, Zorblax heard the river of Blim begin to whisper again."},
    {"story.10",
     "ステージ 3・こおりの みずうみ\nこおりは うすく、かぜは つめたい。\nとまったら こおって しまうぞ。",
     "ROUND 3: THE FROZEN LAKE. The ice is thin and the wind is sharp. Keep moving or freeze."},
    {"story.11",
     "みっつめの いしが ゆきを とかし\nみちを ひらいた。\nラジオから ピムの こえが した。\n"
     "「その ちょうしだ、ゾルブラックス！」",
     "The third stone melted a path through the snow. Pim's voice came over the radio: \"Keep going, "
     "Zorblax!\""},
    {"story.12",
     "ステージ 4・しずんだ しんでん\nみずは どんどん ふえていく。\nてんじょうに とどく まえに\n"
     "かぎを みつけだせ。",
     "ROUND 4: THE SUNKEN TEMPLE. The water rises every minute. Find the key before it reaches the roof."},
    {"story.13",
     "トーテムの はんぶんが もどった。\nふるさとでは さいしょの はなが\nそっと ひらいた。",
     "Half of the Totem was saved. Back home the first flowers opened their petals."},
    {"story.14",
     "ステージ 5・からくりの とう\nはぐるまは みんな やみの おうの\nために まわっている。\n"
     "はぐるまが そろったら とべ。",
     "ROUND 5: THE CLOCKWORK TOWER. Every gear turns for the Void King. Jump when the wheels line up."},
    {"story.15",
     "とうは うなりを あげて とまった。\nいつつめの いしが ひくく\nたのしそうに うたった。",
     "The tower stopped with a groan. The fifth stone hummed a low, happy song."},
    {"story.16",
     "ステージ 6・とびらの めいろ\nとびらは ひゃく、でぐちは ひとつ。\nためした とびらは おぼえておけ。",
     "ROUND 6: THE MAZE OF DOORS. A hundred doors, and only one way through. Mark the ones you have tried."},
    {"story.17",
     "さいごの とびらを ぬけると\nめは まわったが かおは わらっていた。\nいしは むっつ。あと ふたつだ。",
     "Zorblax came out of the last door dizzy but smiling. Six stones. Two more to go."},
    {"story.18",
     "ステージ 7・あらしの はし\nかみなりが はしを きりさく。\nなにが あっても\nかぎを はなすな。",
     "ROUND 7: THE STORM BRIDGE. Lightning cuts the bridge to pieces. Hold on to the key, whatever happens."},
    {"story.19",
     "ななつめの いしを てに いれると、\nうしろで あらしが しずまった。\nまえには ほしぞらに くろく\n"
     "やみの おうの てつの ふねが\nうかんでいた。",
     "With the seventh stone in hand, he heard the storm die away behind him. Ahead, black against the stars, "
     "hung the iron ship of the Void King."},
    {"story.20",
     "ステージ 8・やみの ふね\nさいごの いしは おうの\nかんむりで もえている。\nたびは ここで おわる。",
     "ROUND 8: THE VOID SHIP. The last stone burns in the King's crown. This is the end of the road."},
    {"story.21",
     "「なんと ちいさな やつだ」\nと おうは わらった。\n「ちいさいから すきまを とおれるのさ」\n"
     "そう いって ゾルブラックスは\nかんむりを とった。",
     "\"You are so small,\" laughed the Void King. \"Small things fit through small gaps,\" said Zorblax, and "
     "took the crown."},
    {"story.22",
     "てつの ふねは くずれて\nほしくずに なった。\nゾルブラックスは やっつの いしを\nかかえて ふるさとへ とんだ。",
     "The iron ship fell apart into stardust. Zorblax flew home with eight stones shining in his bag."},
    {"story.23",
     "つきの トーテムは ふたたび\nたにに たった。\nそらは あおく、かわは うたい、\nブリムじゅうが おどった。\n"
     "おしまい",
     "The Moon Totem stood once more in the valley. The sky turned blue, the rivers sang, and all of Blim "
     "danced.\n\nTHE END"},
    {"story.24",
     "スタッフ\n\nきかく\n\nみら こばっく\n\nプログラム\n\nとびあす りんどくびすと\n\nもり あや\n\nえ\n\n"
     "はんな べるぐ\n\nおだ けんじ\n\nおんがく\n\nれおん ふおーれ\n\nテスト\n\nプルプルの たみ\n\n"
     "あそんで くれて ありがとう！\nまた ブリムで あおう。\n\nおしまい",
     "STAFF\n\nDESIGN\n\nMIRA KOVAC\n\nPROGRAM\n\nTOBIAS LINDQVIST\n\nAYA MORI\n\nGRAPHICS\n\nHANNA BERG\n\n"
     "KENJI ODA\n\nMUSIC\n\nLEON FAURE\n\nTESTING\n\nTHE JELLY FOLK\n\nTHANK YOU FOR PLAYING!\nSEE YOU ON BLIM.\n\nTHE END."},

    {"bubble.00", "やあ、\nゾルブラックス！", "HELLO,\nZORBLAX!"},
    {"bubble.01", "どうくつは\nくらいよ。", "THE CAVES\nARE DARK.\nSTAY NEAR."},
    {"bubble.02", "かぎを\nさがして！", "LOOK FOR\nTHE KEY!"},
    {"bubble.03", "いしは\nちかいぞ。", "THE STONE\nIS NEAR."},
    {"bubble.04", "トロッコに\nきをつけて！", "WATCH THE\nCARTS!"},
    {"bubble.05", "ふかく\nほるんだ。", "DIG DEEP,\nLITTLE\nONE."},
    {"bubble.06", "ぐるる…\nだれだ？", "GRRR...\nWHO ARE\nYOU?"},
    {"bubble.07", "ここは\nおれの\nこうざんだ！", "THIS MINE\nIS MINE!"},
    {"bubble.07.2", "かえれ！", "NOW GO\nAWAY!"},
    {"bubble.08", "さむい！\nこおりだ。", "BRRR! IT\nIS COLD."},
    {"bubble.09", "こおりが\nうすいよ！", "THE ICE\nIS THIN!"},
    {"bubble.0A", "すべって\nすすめ！", "SLIDE ON,\nZORBLAX!"},
    {"bubble.0B", "わたしは\nゆきの\nじょおう。", "I AM THE\nSNOW\nQUEEN."},
    {"bubble.0C", "みずが\nふえてる！", "THE WATER\nRISES!"},
    {"bubble.0D", "だれだ、\nねむりを\nさますのは。", "WHO WAKES\nMY TEMPLE?"},
    {"bubble.0D.2", "", "LEAVE NOW."},
    {"bubble.0E", "かぎは\nさいだんの\nしたに。", "THE KEY IS\nUNDER THE\nALTAR."},
    {"bubble.0E.2", "", "SWIM FAST!"},
    {"bubble.0F", "ぶくぶく！", "BLUB BLUB!"},
    {"bubble.10", "チクタク、\nチクタク。", "TICK TOCK,\nTICK TOCK."},
    {"bubble.11", "はぐるまが\nそろったら\nとべ！", "JUMP WHEN\nTHE WHEELS\nLINE UP!"},
    {"bubble.12", "このとうは\nおうさまの\nものだ！", "THE KING\nOWNS THIS\nTOWER!"},
    {"bubble.14", "とびらが\nいっぱい…", ""},
    {"bubble.15", "どれが\nほんもの？", ""},
    {"bubble.18", "しっかり\nつかまって！", "HOLD ON\nTIGHT!"},
    {"bubble.19", "あらしが\nくるぞ！", "THE STORM\nIS COMING!"},
    {"bubble.1A", "かぎを\nおとすな！", "DON'T DROP\nTHE KEY!"},
    {"bubble.1B", "かみなりだ！", "THUNDER\nAND\nLIGHTNING!"},
    {"bubble.1B.2", "", "HA HA HA!"},
    {"bubble.1C", "ここまで\nきたのか？", "YOU MADE\nIT THIS\nFAR?"},
    {"bubble.1D", "ロボットよ、\nやつを\nとめろ！", "MY ROBOTS\nWILL STOP\nYOU!"},
    {"bubble.1E", "がんばれ、\nゾルブラックス！", "ZORBLAX,\nYOU CAN\nDO IT!"},
    {"bubble.1F", "かんむりは\nわたさん！", "THE CROWN\nIS MINE!"},
    {"bubble.20", "ちいさいな、\nおまえは。", "YOU ARE SO\nSMALL..."},
    {"bubble.20.2", "まさか！", "NO! NO!"},
    {"bubble.20.3", "いしは\nかえっていく…", "THE STONES\nGO HOME."},
};

// Compares whole keys, case included, so the callers' formats have to match the table to the
// letter: bubbles writes ids as two upper-case hex digits, and a search for bubble.0a would miss
// bubble.0A. A key is no prefix match either, so bubble.07 never returns the row of bubble.07.2.
// key must not be null, since strcmp reads it at once. The pointer returned refers to a string
// literal: it stays valid for the whole run and must be neither freed nor written to.
const char* find_text(const char* key, bool japanese) {
  // A plain scan from the top, so the rows need no sorting and a new one can go anywhere in the
  // table. If a key stood in two rows, the first would win and the second would never be reached.
  for (const TextRow& row : kTextTable) {
    // The text comes from the one row that matched, with no fallback from one language to the
    // other. A text that is present but empty is returned as it is, not as nullptr, so a caller
    // that treats both as missing has to test for both, the way story does with !text || !*text.
    if (std::strcmp(row.key, key) == 0) return japanese ? row.japanese : row.english;
  }
  // A key without a row isn't an error at this level. bubble.13, for example, stands in no row,
  // and it's up to the caller to report that or pass over it: bubbles reports a missing text only
  // when the game has that page, while story reports each page it finds no text for.
  return nullptr;
}
