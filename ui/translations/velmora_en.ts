<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>velmora::CoreTexts</name>
    <message>
        <source>ヴェルモラ</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>設定ファイルが見つかりません</source>
        <translation>Settings file not found.</translation>
    </message>
    <message>
        <source>画質</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>縮小</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>下地処理</source>
        <translation>Base level</translation>
    </message>
    <message>
        <source>ノイズ処理</source>
        <translation>Specks</translation>
    </message>
    <message>
        <source>再ノイズ処理</source>
        <translation>Specks 2</translation>
    </message>
    <message>
        <source>黒補完</source>
        <translation>Fill gaps</translation>
    </message>
    <message>
        <source>漂泊(RG)</source>
        <translation>Bleach (RG)</translation>
    </message>
    <message>
        <source>漂泊(B)</source>
        <translation>Bleach (B)</translation>
    </message>
    <message>
        <source>漂泊</source>
        <translation>Bleach</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Bitmap</source>
        <translation>BMP</translation>
    </message>
    <message>
        <source>Jpeg</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>GIF</source>
        <translation>GIF</translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>&amp;Output(Bitmap)</source>
        <translation>&amp;Output (BMP)</translation>
    </message>
    <message>
        <source>&amp;Output(Jpeg)</source>
        <translation>&amp;Output (JPEG)</translation>
    </message>
    <message>
        <source>&amp;Output(PNG)</source>
        <translation>&amp;Output (PNG)</translation>
    </message>
    <message>
        <source>&amp;Output(GIF)</source>
        <translation>&amp;Output (GIF)</translation>
    </message>
    <message>
        <source>&amp;Output(TIFF)</source>
        <translation>&amp;Output (TIFF)</translation>
    </message>
    <message>
        <source>ページ単位</source>
        <translation>Page Files</translation>
    </message>
    <message>
        <source>CBZ</source>
        <translation>CBZ</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
</context>
<context>
    <name>velmora::ErrorTexts</name>
    <message>
        <source>%1 の %2/%3 ページを整えられません（%4）</source>
        <translation>cannot clean %1 page %2 of %3: %4</translation>
    </message>
    <message>
        <source>%1 を整えられません（%2）</source>
        <translation>cannot clean %1: %2</translation>
    </message>
    <message>
        <source>%1: %3 ページ中 %2 ページを整えられませんでした。ほかのページは書き出しました。%4</source>
        <translation>%1: %2 of %3 pages failed, the others were written; %4</translation>
    </message>
    <message>
        <source>%1 は書き出しません: 整えたページが空です（%2 x %3 ピクセル）</source>
        <translation>No output for %1: the cleaned page is empty (%2 x %3 pixels)</translation>
    </message>
    <message>
        <source>%1 を読み込めません（%2）</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 に書き込めません（%2）</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>%1 形式に変換できません（%2）</source>
        <translation>cannot encode %1: %2</translation>
    </message>
    <message>
        <source>フォルダです</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>ページは 1 枚しかありません</source>
        <translation>it has one page only</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています</source>
        <translation>truncated</translation>
    </message>
    <message>
        <source>ファイルが空です</source>
        <translation>empty file</translation>
    </message>
    <message>
        <source>%1 ファイルではありません</source>
        <translation>not a %1 file</translation>
    </message>
    <message>
        <source>ファイルに画像がありません</source>
        <translation>no picture in the file</translation>
    </message>
    <message>
        <source>カラーテーブルがありません</source>
        <translation>no colour table</translation>
    </message>
    <message>
        <source>BMP のカラーマスクが正しくありません</source>
        <translation>invalid BMP colour mask</translation>
    </message>
    <message>
        <source>対応していない BMP ヘッダーの大きさです（%1）</source>
        <translation>unsupported BMP header size %1</translation>
    </message>
    <message>
        <source>対応していない BMP の圧縮方式です（%1）</source>
        <translation>unsupported BMP compression %1</translation>
    </message>
    <message>
        <source>対応していない BMP のビット数です（%1 ビット、圧縮方式 %2）</source>
        <translation>unsupported BMP bit depth %1 with compression %2</translation>
    </message>
    <message>
        <source>対応していない JPEG の色空間です（%1 成分）</source>
        <translation>unsupported JPEG colour space with %1 components</translation>
    </message>
    <message>
        <source>画像が空です（%1 x %2 ピクセル）</source>
        <translation>empty picture (%1 x %2 pixels)</translation>
    </message>
    <message>
        <source>%1 x %2 ピクセルの画像は大きすぎます</source>
        <translation>bitmap of %1 x %2 pixels is too large</translation>
    </message>
    <message>
        <source>ページが空です</source>
        <translation>empty page</translation>
    </message>
    <message>
        <source>ページが 65535 ピクセルを超えています</source>
        <translation>page larger than 65535 pixels</translation>
    </message>
    <message>
        <source>ページが BMP ファイルには大きすぎます</source>
        <translation>page too large for a BMP file</translation>
    </message>
    <message>
        <source>色数を減らせません</source>
        <translation>cannot reduce the colours</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>原因のわからないエラーが起きました</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダがありません</source>
        <comment>No such file or directory</comment>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>アクセスが許可されていません</source>
        <comment>Permission denied</comment>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>操作が許可されていません</source>
        <comment>Operation not permitted</comment>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>ディスクの空きがありません</source>
        <comment>No space left on device</comment>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>ディスクの使用量の上限を超えました</source>
        <comment>Disk quota exceeded</comment>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>読み込み専用のファイルシステムです</source>
        <comment>Read-only file system</comment>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>フォルダです</source>
        <comment>Is a directory</comment>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>フォルダではありません</source>
        <comment>Not a directory</comment>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>ファイルがすでにあります</source>
        <comment>File exists</comment>
        <translation>File exists</translation>
    </message>
    <message>
        <source>入出力エラーです</source>
        <comment>Input/output error</comment>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます</source>
        <comment>File name too long</comment>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>シンボリックリンクが多すぎます</source>
        <comment>Too many levels of symbolic links</comment>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <comment>Cannot allocate memory</comment>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>開いているファイルが多すぎます</source>
        <comment>Too many open files</comment>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>システム全体で開いているファイルが多すぎます</source>
        <comment>Too many open files in system</comment>
        <translation>Too many open files in system</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます</source>
        <comment>File too large</comment>
        <translation>File too large</translation>
    </message>
    <message>
        <source>ファイルが使用中です</source>
        <comment>Device or resource busy</comment>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>ファイルが使用中です</source>
        <comment>Text file busy</comment>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>デバイスまたはアドレスがありません</source>
        <comment>No such device or address</comment>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>引数が正しくありません</source>
        <comment>Invalid argument</comment>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>%1 の %2/%3 ページを読み込めません（%4）</source>
        <translation>cannot read %1 page %2 of %3: %4</translation>
    </message>
    <message>
        <source>%1で、通常のファイルではありません</source>
        <translation>it is %1, not a regular file</translation>
    </message>
    <message>
        <source>行き先の %1 は%2で、通常のファイルではありません</source>
        <translation>it leads to %1, %2, not a regular file</translation>
    </message>
    <message>
        <source>名前付きパイプ</source>
        <translation>a FIFO</translation>
    </message>
    <message>
        <source>キャラクタデバイス</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>ブロックデバイス</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>ソケット</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>ほかの種類のもの</source>
        <translation>something else</translation>
    </message>
    <message>
        <source>画像が大きすぎます（%1 x %2 ピクセル、上限は %3 メガピクセル）</source>
        <translation>picture too large: %1 x %2 pixels, the limit is %3 megapixels</translation>
    </message>
    <message>
        <source>画像が大きすぎます（%1 x %2 ピクセル、上限は %3 ピクセル）</source>
        <translation>picture too large: %1 x %2 pixels, the limit is %3 pixels</translation>
    </message>
    <message>
        <source>画像の大きさがファイルに見合いません（%3 バイトで %1 x %2 ピクセル）</source>
        <translation>picture far larger than its file can describe (%1 x %2 pixels in %3 bytes)</translation>
    </message>
    <message>
        <source>そのページはありません</source>
        <translation>no such page</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています（ページがファイルの外にあります）</source>
        <translation>truncated: page outside the file</translation>
    </message>
    <message>
        <source>画像の大きさが書かれていません</source>
        <translation>no picture size</translation>
    </message>
    <message>
        <source>対応していない画素あたりのサンプル数です</source>
        <translation>unsupported samples per pixel</translation>
    </message>
    <message>
        <source>対応していないサンプル形式です（%1）</source>
        <translation>unsupported sample format %1</translation>
    </message>
    <message>
        <source>対応していないインクです（CMYK ではありません）</source>
        <translation>unsupported inks (not CMYK)</translation>
    </message>
    <message>
        <source>対応していない画素の形式です（%1 ビット、画素あたり %2 サンプル）</source>
        <translation>unsupported layout: %1 bits, %2 samples per pixel</translation>
    </message>
    <message>
        <source>対応していない画素の形式です（%1）</source>
        <translation>unsupported layout: %1</translation>
    </message>
    <message>
        <source>対応していない %1 ビットのパレットです</source>
        <translation>unsupported palette of %1 bits</translation>
    </message>
    <message>
        <source>パレット画像にカラーマップがありません</source>
        <translation>palette picture without a colour map</translation>
    </message>
    <message>
        <source>ページのつながりが %1 ページのあとで輪になっています</source>
        <translation>the chain of pages loops back after %1 pages</translation>
    </message>
    <message>
        <source>ページが多すぎます（%1 ページを超えています。上限は %2 ページ）</source>
        <translation>too many pages: more than %1, the limit is %2 pages</translation>
    </message>
    <message>
        <source>ファイルにページがありません</source>
        <translation>no page in the file</translation>
    </message>
    <message>
        <source>書き出しを始められません</source>
        <translation>cannot start</translation>
    </message>
    <message>
        <source>ページを書き出せません</source>
        <translation>cannot write the page</translation>
    </message>
    <message>
        <source>%1 は書き出しません: まとめるページがありません</source>
        <translation>No pack written to %1: no page to put in it</translation>
    </message>
    <message>
        <source>%1 をまとめられません（%2）</source>
        <translation>cannot pack %1: %2</translation>
    </message>
    <message>
        <source>%1 は飛ばしました: 書庫の中の書庫です</source>
        <translation>passed over %1: an archive inside the archive</translation>
    </message>
    <message>
        <source>%1 を %2 より後ろは読み込めません（%3）。それより後ろの項目は失われます</source>
        <translation>cannot read %1 after entry %2: %3; the entries after it are lost</translation>
    </message>
    <message>
        <source>ページのファイルが入っていません（%1）</source>
        <translation>no page files in it (%1)</translation>
    </message>
    <message>
        <source>ページのファイルが入っていません</source>
        <translation>no page files in it</translation>
    </message>
    <message>
        <source>%1 ページを超えています（1 つのファイルの上限です）</source>
        <translation>more than %1 pages, the limit for one file</translation>
    </message>
    <message>
        <source>項目が %1 を超えています（書庫 1 つの上限です）</source>
        <translation>more than %1 entries, the limit for an archive</translation>
    </message>
    <message>
        <source>展開すると %1 MiB を超えます（項目 1 つの上限です）</source>
        <translation>more than %1 MiB uncompressed, the limit for one entry</translation>
    </message>
    <message>
        <source>展開すると全部で %1 MiB を超えます（書庫 1 つの上限です）</source>
        <translation>more than %1 MiB uncompressed in all, the limit for an archive</translation>
    </message>
    <message>
        <source>暗号化されています（パスワードには対応していません）</source>
        <translation>encrypted (passwords are not supported)</translation>
    </message>
    <message>
        <source>ヘッダーに書かれたより多くのデータがあります</source>
        <translation>holds more data than its header says</translation>
    </message>
    <message>
        <source>書庫ではありません</source>
        <translation>not an archive</translation>
    </message>
    <message>
        <source>書庫が壊れています</source>
        <translation>damaged archive</translation>
    </message>
    <message>
        <source>項目が壊れています</source>
        <translation>damaged entry</translation>
    </message>
    <message>
        <source>ページのファイルではありません</source>
        <translation>not a page file</translation>
    </message>
    <message>
        <source>%1 ページ目はありません</source>
        <translation>no page %1</translation>
    </message>
    <message>
        <source>形式が読み込めません</source>
        <translation>its format cannot be read</translation>
    </message>
    <message>
        <source>劣化のない変換に失敗しました</source>
        <translation>the lossless encoding failed</translation>
    </message>
    <message>
        <source>変換したページが大きさと合いません</source>
        <translation>the encoded page does not match its size</translation>
    </message>
    <message>
        <source>%1: 読み込めたページは書き出しました。%2</source>
        <translation>%1: the pages read were written; %2</translation>
    </message>
    <message>
        <source>%1 を格納できません（4 GiB 以上あり、項目 1 つには大きすぎます）</source>
        <translation>cannot store %1: 4 GiB or more, too large for an entry</translation>
    </message>
    <message>
        <source>名前の長すぎる項目は格納できません</source>
        <translation>cannot store an entry with so long a name</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています（ストリップ %1）</source>
        <translation>truncated strip %1</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています（タイル %1）</source>
        <translation>truncated tile %1</translation>
    </message>
    <message>
        <source>スキャンの数が多すぎます</source>
        <translation>too many scans</translation>
    </message>
    <message>
        <source>対応していない PNG の画素の形式です</source>
        <translation>unsupported PNG layout</translation>
    </message>
    <message>
        <source>ページの情報を読み込めません</source>
        <translation>unreadable page directory</translation>
    </message>
    <message>
        <source>ストリップやタイルの大きさが書かれていません</source>
        <translation>no strip or tile sizes</translation>
    </message>
    <message>
        <source>対応していないタイルの形式です</source>
        <translation>unsupported tile layout</translation>
    </message>
    <message>
        <source>画素を読み込めません</source>
        <translation>unreadable pixels</translation>
    </message>
</context>
<context>
    <name>velmora::TAboutBox</name>
    <message>
        <source>バージョン情報</source>
        <translation>About Velmora</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>velmora::TMainForm</name>
    <message>
        <source>フォルダの選択</source>
        <translation>Choose a Folder</translation>
    </message>
    <message>
        <source>フォルダ選択中にエラーが発生しました。</source>
        <translation>An error occurred while choosing the folder.</translation>
    </message>
    <message>
        <source>設定ファイルを開く</source>
        <translation>Open settings file</translation>
    </message>
    <message>
        <source>設定ファイルを保存する</source>
        <translation>Save settings file</translation>
    </message>
    <message>
        <source>サンプル画像を開く</source>
        <translation>Open sample image</translation>
    </message>
    <message>
        <source>サンプル画像を変換する</source>
        <translation>Convert sample image</translation>
    </message>
    <message>
        <source>保存フォルダを開く</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>サンプル等倍</source>
        <translation>Actual size</translation>
    </message>
    <message>
        <source>フォルダ設定</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>変換元フォルダ</source>
        <translation>Input folder</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>出力フォルダ</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>画質調整</source>
        <translation>Image adjustment</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>単独ファイル</source>
        <translation>Single file</translation>
    </message>
    <message>
        <source>フォルダ処理</source>
        <translation>Whole folder</translation>
    </message>
    <message>
        <source>ファイルを D&amp;D して下さい。</source>
        <translation>Drag and drop page files here.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>サンプルの読み込み(&amp;A)</source>
        <translation>Open S&amp;ample...</translation>
    </message>
    <message>
        <source>設定の読み込み(&amp;R)</source>
        <translation>&amp;Load Settings...</translation>
    </message>
    <message>
        <source>設定の保存(&amp;S)</source>
        <translation>&amp;Save Settings...</translation>
    </message>
    <message>
        <source>出力フォルダを開く(&amp;O)</source>
        <translation>&amp;Open Output Folder</translation>
    </message>
    <message>
        <source>E&amp;Xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Jpeg Files</source>
        <translation>JPEG Files</translation>
    </message>
    <message>
        <source>PNG Files</source>
        <translation>PNG Files</translation>
    </message>
    <message>
        <source>GIF Files</source>
        <translation>GIF Files</translation>
    </message>
    <message>
        <source>Bitmap Files</source>
        <translation>BMP Files</translation>
    </message>
    <message>
        <source>Image Files</source>
        <translation>Image Files</translation>
    </message>
    <message>
        <source>Comic Archives</source>
        <translation>Comic Archives</translation>
    </message>
    <message>
        <source>ヴェルモラ設定ファイル</source>
        <translation>Velmora Settings</translation>
    </message>
    <message>
        <source>ヴェルモラ設定ファイルの読み込み</source>
        <translation>Load Velmora Settings</translation>
    </message>
    <message>
        <source>ヴェルモラ設定ファイルの保存</source>
        <translation>Save Velmora Settings</translation>
    </message>
    <message>
        <source>&amp;Page</source>
        <translation>&amp;Page</translation>
    </message>
    <message>
        <source>傾き補正</source>
        <translation>Deskew</translation>
    </message>
    <message>
        <source>枠消し</source>
        <translation>Clear Borders</translation>
    </message>
    <message>
        <source>見開き分割しない</source>
        <translation>Do Not Split Spreads</translation>
    </message>
    <message>
        <source>見開き分割（左から）</source>
        <translation>Split Spreads (Left Page First)</translation>
    </message>
    <message>
        <source>見開き分割（右から）</source>
        <translation>Split Spreads (Right Page First)</translation>
    </message>
</context>
<context>
    <name>velmora::TPreviewForm</name>
    <message>
        <source>Preview Form</source>
        <translation>Preview</translation>
    </message>
</context>
</TS>
