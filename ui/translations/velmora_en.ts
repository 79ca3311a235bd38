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
        <translation>Despeckle</translation>
    </message>
    <message>
        <source>再ノイズ処理</source>
        <translation>Despeckle 2</translation>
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
</context>
<context>
    <name>velmora::TPreviewForm</name>
    <message>
        <source>Preview Form</source>
        <translation>Preview</translation>
    </message>
</context>
</TS>
