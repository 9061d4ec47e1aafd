<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>关于 Lendwise</source>
        <translation>關於 Lendwise</translation>
    </message>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>一本書，附近哪裡能借？</translation>
    </message>
    <message>
        <source>项目主页：%1</source>
        <translation>專案首頁：%1</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>伺服器</translation>
    </message>
    <message>
        <source>服务器：%1</source>
        <translation>伺服器：%1</translation>
    </message>
    <message>
        <source>服务器证书指纹（SHA-256）</source>
        <translation>伺服器憑證指紋（SHA-256）</translation>
    </message>
    <message>
        <source>服务器证书指纹：%1</source>
        <translation>伺服器憑證指紋：%1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>AppFooter</name>
    <message>
        <source>GitHub 项目主页</source>
        <translation>GitHub 專案首頁</translation>
    </message>
    <message>
        <source>在浏览器中打开 GitHub 项目主页</source>
        <translation>在瀏覽器中開啟 GitHub 專案首頁</translation>
    </message>
    <message>
        <source>偏好设置</source>
        <translation>偏好設定</translation>
    </message>
    <message>
        <source>服务器地址与证书（Ctrl+,）</source>
        <translation>伺服器位址與憑證（Ctrl+,）</translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message>
        <source>全部出版社</source>
        <translation>全部出版社</translation>
    </message>
    <message>
        <source>全部年份</source>
        <translation>全部年份</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>未選擇</translation>
    </message>
    <message>
        <source>图书馆列表加载失败：%1</source>
        <translation>圖書館列表載入失敗：%1</translation>
    </message>
    <message>
        <source>查询失败：%1</source>
        <translation>查詢失敗：%1</translation>
    </message>
    <message>
        <source>已获取最新书目信息并写入缓存</source>
        <translation>已取得最新書目資訊並寫入快取</translation>
    </message>
    <message>
        <source>已显示本地缓存，正在后台更新</source>
        <translation>已顯示本機快取，正在背景更新</translation>
    </message>
    <message>
        <source>已从本地缓存快速加载</source>
        <translation>已從本機快取快速載入</translation>
    </message>
    <message>
        <source>搜索失败：%1</source>
        <translation>搜尋失敗：%1</translation>
    </message>
    <message>
        <source>书目信息已在后台更新</source>
        <translation>書目資訊已在背景更新</translation>
    </message>
</context>
<context>
    <name>Backend</name>
    <message>
        <source>服务器尚未部署书名搜索接口（/api/search_book）</source>
        <translation>伺服器尚未部署書名搜尋介面（/api/search_book）</translation>
    </message>
    <message>
        <source>服务器返回 HTTP %1</source>
        <translation>伺服器傳回 HTTP %1</translation>
    </message>
    <message>
        <source>无法加载图书馆列表</source>
        <translation>無法載入圖書館列表</translation>
    </message>
    <message>
        <source>无法加载推荐图书</source>
        <translation>無法載入推薦圖書</translation>
    </message>
    <message>
        <source>版本检查失败</source>
        <translation>版本檢查失敗</translation>
    </message>
</context>
<context>
    <name>BackgroundRunner</name>
    <message>
        <source>到馆提醒：有书可借时通知你</source>
        <translation>到館提醒：有書可借時通知你</translation>
    </message>
    <message>
        <source>关闭窗口后继续检查到馆提醒的书</source>
        <translation>關閉視窗後繼續檢查到館提醒的書</translation>
    </message>
</context>
<context>
    <name>BookDetailSheet</name>
    <message>
        <source>图书详情</source>
        <translation>圖書詳細資料</translation>
    </message>
    <message>
        <source>重新查询</source>
        <translation>重新查詢</translation>
    </message>
    <message>
        <source>重新查询当前图书馆馆藏（Ctrl+R）</source>
        <translation>重新查詢目前圖書館館藏（Ctrl+R）</translation>
    </message>
    <message>
        <source>返回首页</source>
        <translation>返回首頁</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>有书可借时通知你</source>
        <translation>有書可借時通知你</translation>
    </message>
    <message>
        <source>到馆提醒</source>
        <comment>the switch that watches this book</comment>
        <translation>到館提醒</translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>服务器地址无效：%1（应为绝对 https 地址，例如 https://127.0.0.1:8443）</source>
        <translation>伺服器位址無效：%1（應為絕對 https 位址，例如 https://127.0.0.1:8443）</translation>
    </message>
    <message>
        <source>服务器地址必须使用 https：%1</source>
        <translation>伺服器位址必須使用 https：%1</translation>
    </message>
    <message>
        <source>服务器地址不能带路径、查询、片段或用户信息：%1</source>
        <translation>伺服器位址不能帶有路徑、查詢、片段或使用者資訊：%1</translation>
    </message>
    <message>
        <source>额外信任的 CA 证书（PEM）</source>
        <translation>額外信任的 CA 憑證（PEM）</translation>
    </message>
    <message>
        <source>用法：lendwise [选项] [URI…]</source>
        <translation>用法：lendwise [選項] [URI…]</translation>
    </message>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>一本書，附近哪裡能借？</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>選項：</translation>
    </message>
    <message>
        <source>后端服务器地址（优先于 LENDWISE_SERVER_URL 和偏好设置）</source>
        <translation>後端伺服器位址（優先於 LENDWISE_SERVER_URL 和偏好設定）</translation>
    </message>
    <message>
        <source>显示本帮助并退出</source>
        <translation>顯示本說明並結束</translation>
    </message>
    <message>
        <source>显示版本并退出</source>
        <translation>顯示版本並結束</translation>
    </message>
    <message>
        <source>不打开窗口，在后台检查到馆提醒</source>
        <translation>不開啟視窗，在背景檢查到館提醒</translation>
    </message>
</context>
<context>
    <name>CoverPreviewSheet</name>
    <message>
        <source>关闭</source>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>DetailContent</name>
    <message>
        <source>作者：</source>
        <translation>作者：</translation>
    </message>
    <message>
        <source>出版社：</source>
        <translation>出版社：</translation>
    </message>
    <message>
        <source>出版时间：</source>
        <translation>出版時間：</translation>
    </message>
    <message>
        <source>ISBN：</source>
        <translation>ISBN：</translation>
    </message>
    <message>
        <source>馆藏</source>
        <translation>館藏</translation>
    </message>
    <message>
        <source>正在连接%1…</source>
        <translation>正在連線%1…</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>收合</translation>
    </message>
    <message>
        <source>展开全文</source>
        <translation>展開全文</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>已展開</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>已收合</translation>
    </message>
</context>
<context>
    <name>DetailSheet</name>
    <message>
        <source>取消收藏</source>
        <translation>取消收藏</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>收藏</translation>
    </message>
    <message>
        <source>从收藏中移除</source>
        <translation>從收藏中移除</translation>
    </message>
    <message>
        <source>加入我的收藏</source>
        <translation>加入我的收藏</translation>
    </message>
</context>
<context>
    <name>DetailTexts</name>
    <message numerus="yes">
        <source>%1 · %n 人评价</source>
        <translation>
            <numerusform>%1 · %n 人評價</numerusform>
        </translation>
    </message>
    <message>
        <source>放大《%1》封面</source>
        <translation>放大《%1》封面</translation>
    </message>
    <message>
        <source>馆藏接口</source>
        <translation>館藏介面</translation>
    </message>
    <message>
        <source>更新时间：%1 %2</source>
        <translation>更新時間：%1 %2</translation>
    </message>
    <message>
        <source>这本书没有 ISBN，无法查询馆藏</source>
        <translation>這本書沒有 ISBN，無法查詢館藏</translation>
    </message>
    <message>
        <source>请先选择一家图书馆，再查询馆藏</source>
        <translation>請先選擇一家圖書館，再查詢館藏</translation>
    </message>
    <message>
        <source>尚未查询%1的馆藏</source>
        <translation>尚未查詢%1的館藏</translation>
    </message>
</context>
<context>
    <name>DetailView</name>
    <message>
        <source>点击放大封面</source>
        <translation>點選放大封面</translation>
    </message>
    <message>
        <source>作者</source>
        <translation>作者</translation>
    </message>
    <message>
        <source>出版社</source>
        <translation>出版社</translation>
    </message>
    <message>
        <source>出版时间</source>
        <translation>出版時間</translation>
    </message>
    <message>
        <source>复制 ISBN</source>
        <translation>複製 ISBN</translation>
    </message>
    <message>
        <source>内容简介</source>
        <translation>內容簡介</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>正在查詢</translation>
    </message>
    <message>
        <source>正在核对可借数量、位置和索书号</source>
        <translation>正在核對可借數量、位置和索書號</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>重試</translation>
    </message>
    <message>
        <source>查询馆藏</source>
        <translation>查詢館藏</translation>
    </message>
</context>
<context>
    <name>DisplayGuard</name>
    <message>
        <source>lendwise：无法连接到图形显示（请检查 DISPLAY 或 WAYLAND_DISPLAY），窗口无法打开</source>
        <translation>lendwise：無法連線到圖形顯示（請檢查 DISPLAY 或 WAYLAND_DISPLAY），視窗無法開啟</translation>
    </message>
</context>
<context>
    <name>EmptyFilterView</name>
    <message>
        <source>当前筛选条件下没有结果</source>
        <translation>目前篩選條件下沒有結果</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>清除篩選</translation>
    </message>
</context>
<context>
    <name>EmptySearchView</name>
    <message>
        <source>可以尝试更短的关键词、作者姓名，或从最近查询中重新选择。</source>
        <translation>可以嘗試更短的關鍵字、作者姓名，或從最近查詢中重新選擇。</translation>
    </message>
    <message>
        <source>重新搜索</source>
        <translation>重新搜尋</translation>
    </message>
</context>
<context>
    <name>Fonts</name>
    <message>
        <source>Noto Serif CJK SC</source>
        <comment>the serif family of this language&apos;s glyph forms</comment>
        <translation>Noto Serif CJK TC</translation>
    </message>
    <message>
        <source>Noto Sans CJK SC</source>
        <comment>the sans family of this language&apos;s glyph forms</comment>
        <translation>Noto Sans CJK TC</translation>
    </message>
</context>
<context>
    <name>Holding</name>
    <message>
        <source>在馆</source>
        <translation>在館</translation>
    </message>
    <message>
        <source>借出</source>
        <translation>借出</translation>
    </message>
</context>
<context>
    <name>Holdings</name>
    <message>
        <source>在馆</source>
        <translation>在館</translation>
    </message>
    <message>
        <source>不在馆</source>
        <translation>不在館</translation>
    </message>
    <message>
        <source>无此书</source>
        <translation>無此書</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>应还 %1</source>
        <translation>應還 %1</translation>
    </message>
    <message>
        <source>收起馆藏明细</source>
        <translation>收合館藏明細</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %n 条馆藏</source>
        <translation>
            <numerusform>顯示全部 %n 筆館藏</numerusform>
        </translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the parts of a spoken line</comment>
        <translation>，</translation>
    </message>
    <message>
        <source>书名：%1</source>
        <translation>書名：%1</translation>
    </message>
    <message>
        <source>作者：%1</source>
        <translation>作者：%1</translation>
    </message>
    <message>
        <source>出版信息：%1</source>
        <translation>出版資訊：%1</translation>
    </message>
    <message>
        <source>ISBN：%1</source>
        <translation>ISBN：%1</translation>
    </message>
    <message>
        <source>可借：%1/%2 %3</source>
        <translation>可借：%1/%2 %3</translation>
    </message>
    <message>
        <source>状态：%1</source>
        <translation>狀態：%1</translation>
    </message>
    <message>
        <source> 索书号：%1</source>
        <translation> 索書號：%1</translation>
    </message>
    <message>
        <source> 位置：%1</source>
        <translation> 位置：%1</translation>
    </message>
    <message numerus="yes">
        <source>%1，%2，可借 %3 本，共 %n 本</source>
        <translation>
            <numerusform>%1，%2，可借 %3 本，共 %n 本</numerusform>
        </translation>
    </message>
    <message>
        <source>馆藏状态未知</source>
        <translation>館藏狀態未知</translation>
    </message>
</context>
<context>
    <name>HoldingsCard</name>
    <message>
        <source>可借 %1/%2</source>
        <translation>可借 %1/%2</translation>
    </message>
    <message>
        <source>错误：%1</source>
        <translation>錯誤：%1</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>複製</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>已複製</translation>
    </message>
    <message>
        <source>未注明分馆</source>
        <translation>未註明分館</translation>
    </message>
</context>
<context>
    <name>HoldingsCheck</name>
    <message>
        <source>请先选择图书馆，再设到馆提醒</source>
        <translation>請先選擇圖書館，再設定到館提醒</translation>
    </message>
    <message>
        <source>查询失败：</source>
        <translation>查詢失敗：</translation>
    </message>
</context>
<context>
    <name>HttpClient</name>
    <message numerus="yes">
        <source>%n 字节</source>
        <translation>
            <numerusform>%n 位元組</numerusform>
        </translation>
    </message>
    <message>
        <source>服务器返回的数据过大（超过 %1），已停止接收</source>
        <translation>伺服器傳回的資料過大（超過 %1），已停止接收</translation>
    </message>
    <message>
        <source>服务器把请求重定向到了其他地址，已拒绝跟随</source>
        <translation>伺服器將請求重新導向到其他位址，已拒絕跟隨</translation>
    </message>
    <message>
        <source>连接服务器超时，请检查网络后重试</source>
        <translation>連線伺服器逾時，請檢查網路後重試</translation>
    </message>
    <message>
        <source>无法连接到服务器（连接被拒绝），请确认服务器已启动</source>
        <translation>無法連線到伺服器（連線遭拒），請確認伺服器已啟動</translation>
    </message>
    <message>
        <source>服务器意外关闭了连接</source>
        <translation>伺服器意外關閉了連線</translation>
    </message>
    <message>
        <source>找不到服务器，请检查服务器地址</source>
        <translation>找不到伺服器，請檢查伺服器位址</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器证书不受信任或无效</source>
        <translation>無法建立安全連線：伺服器憑證不受信任或無效</translation>
    </message>
    <message>
        <source>网络暂时不可用，请稍后重试</source>
        <translation>網路暫時無法使用，請稍後重試</translation>
    </message>
    <message>
        <source>服务器的重定向无效</source>
        <translation>伺服器的重新導向無效</translation>
    </message>
    <message>
        <source>无法通过代理服务器连接</source>
        <translation>無法透過代理伺服器連線</translation>
    </message>
    <message>
        <source>与服务器通信时发生协议错误</source>
        <translation>與伺服器通訊時發生協定錯誤</translation>
    </message>
    <message>
        <source>请求已中止</source>
        <translation>請求已中止</translation>
    </message>
    <message>
        <source>网络请求失败，请稍后重试</source>
        <translation>網路請求失敗，請稍後重試</translation>
    </message>
    <message>
        <source>无法读取 CA 证书文件：%1</source>
        <translation>無法讀取 CA 憑證檔案：%1</translation>
    </message>
    <message>
        <source>CA 证书文件中没有 PEM 证书：%1</source>
        <translation>CA 憑證檔案中沒有 PEM 憑證：%1</translation>
    </message>
</context>
<context>
    <name>Json</name>
    <message>
        <source>服务器返回的数据无法读取（%1）</source>
        <translation>伺服器傳回的資料無法讀取（%1）</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>布林值</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>數字</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>字串</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>陣列</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>物件</translation>
    </message>
    <message>
        <source>缺失</source>
        <translation>缺少</translation>
    </message>
    <message>
        <source>%1：应为%2，实为%3</source>
        <translation>%1：應為%2，實為%3</translation>
    </message>
    <message>
        <source>%1：缺少必需字段</source>
        <translation>%1：缺少必要欄位</translation>
    </message>
    <message>
        <source>%1：必需字段为 null</source>
        <translation>%1：必要欄位為 null</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>整數</translation>
    </message>
    <message>
        <source>%1：应为 64 位整数，实为 %2</source>
        <translation>%1：應為 64 位元整數，實為 %2</translation>
    </message>
    <message>
        <source>不是有效的 JSON，位置 %1</source>
        <translation>不是有效的 JSON，位置 %1</translation>
    </message>
    <message>
        <source>%1：应为数组</source>
        <translation>%1：應為陣列</translation>
    </message>
</context>
<context>
    <name>KeptAnswer</name>
    <message>
        <source>离线 · 刚才的结果</source>
        <translation>離線 · 剛才的結果</translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 分钟前的结果</source>
        <translation>
            <numerusform>離線 · %n 分鐘前的結果</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 小时前的结果</source>
        <translation>
            <numerusform>離線 · %n 小時前的結果</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 天前的结果</source>
        <translation>
            <numerusform>離線 · %n 天前的結果</numerusform>
        </translation>
    </message>
    <message>
        <source>离线 · %1的结果</source>
        <translation>離線 · %1的結果</translation>
    </message>
    <message>
        <source>yyyy年M月d日</source>
        <translation>yyyy年M月d日</translation>
    </message>
</context>
<context>
    <name>LabelRow</name>
    <message>
        <source>%1：</source>
        <translation>%1：</translation>
    </message>
</context>
<context>
    <name>LibraryPlaceModel</name>
    <message>
        <source>地址：%1</source>
        <translation>地址：%1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>，</translation>
    </message>
</context>
<context>
    <name>LibrarySelector</name>
    <message>
        <source>选择图书馆</source>
        <translation>選擇圖書館</translation>
    </message>
    <message>
        <source>搜索省、市或图书馆</source>
        <translation>搜尋省、市或圖書館</translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation>清除搜尋</translation>
    </message>
    <message>
        <source>图书馆列表</source>
        <translation>圖書館列表</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>目前</translation>
    </message>
    <message>
        <source>没有匹配的图书馆</source>
        <translation>沒有相符的圖書館</translation>
    </message>
    <message>
        <source>当前图书馆：%1</source>
        <translation>目前圖書館：%1</translation>
    </message>
    <message>
        <source>%1，当前</source>
        <translation>%1，目前</translation>
    </message>
    <message>
        <source>取消常用</source>
        <translation>取消常用</translation>
    </message>
    <message>
        <source>设为常用</source>
        <translation>設為常用</translation>
    </message>
    <message>
        <source>选择你所在的区县，附近的图书馆排在前面</source>
        <translation>選擇你所在的區縣，附近的圖書館排在前面</translation>
    </message>
    <message>
        <source>按距离排序 · %1</source>
        <translation>依距離排序 · %1</translation>
    </message>
    <message>
        <source>按距离排序</source>
        <translation>依距離排序</translation>
    </message>
    <message>
        <source>使用我的位置</source>
        <translation>使用我的位置</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>變更</translation>
    </message>
    <message>
        <source>选择区县</source>
        <translation>選擇區縣</translation>
    </message>
    <message>
        <source>更改所在区县</source>
        <translation>變更所在區縣</translation>
    </message>
    <message>
        <source>不按距离</source>
        <translation>不依距離</translation>
    </message>
    <message>
        <source>不用了</source>
        <translation>不用了</translation>
    </message>
    <message>
        <source>区县列表</source>
        <translation>區縣列表</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1，%2</translation>
    </message>
</context>
<context>
    <name>LibrarySelectorModel</name>
    <message>
        <source>星标馆优先显示；其余按离当前位置的远近排列</source>
        <translation>星號圖書館優先顯示；其餘依離目前位置的遠近排列</translation>
    </message>
    <message>
        <source>星标馆优先显示；%1的图书馆排在前面</source>
        <translation>星號圖書館優先顯示；%1的圖書館排在前面</translation>
    </message>
    <message>
        <source>星标馆优先显示；最近使用的图书馆自动置前</source>
        <translation>星標館優先顯示；最近使用的圖書館自動置前</translation>
    </message>
</context>
<context>
    <name>LibraryToolbar</name>
    <message>
        <source>返回首页</source>
        <translation>返回首頁</translation>
    </message>
    <message>
        <source>清除当前查询并返回第一屏</source>
        <translation>清除目前查詢並返回第一頁</translation>
    </message>
    <message>
        <source>聚焦搜索</source>
        <translation>前往搜尋</translation>
    </message>
    <message>
        <source>聚焦搜索框（Ctrl+K）</source>
        <translation>前往搜尋框（Ctrl+K）</translation>
    </message>
</context>
<context>
    <name>NearbySection</name>
    <message>
        <source>其他图书馆</source>
        <translation>其他圖書館</translation>
    </message>
    <message>
        <source>设为当前图书馆</source>
        <translation>設為目前圖書館</translation>
    </message>
    <message>
        <source>收藏图书馆后，这里会同时显示它们的馆藏</source>
        <translation>收藏圖書館後，這裡會同時顯示它們的館藏</translation>
    </message>
    <message numerus="yes">
        <source>可借 %1 / 共 %n 册</source>
        <translation>
            <numerusform>可借 %1 / 共 %n 冊</numerusform>
        </translation>
    </message>
    <message>
        <source>暂无可借馆藏</source>
        <translation>暫無可借館藏</translation>
    </message>
    <message>
        <source>未找到这本书</source>
        <translation>找不到這本書</translation>
    </message>
    <message>
        <source>查询失败</source>
        <translation>查詢失敗</translation>
    </message>
    <message numerus="yes">
        <source>%n 家图书馆中 %1 家可借</source>
        <translation>
            <numerusform>%n 家圖書館中 %1 家可借</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，还有 %n 家正在查询</source>
        <translation>
            <numerusform>，還有 %n 家正在查詢</numerusform>
        </translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>正在查詢</translation>
    </message>
    <message>
        <source>，%1 家现在开放</source>
        <translation>，%1 家現在開放</translation>
    </message>
    <message numerus="yes">
        <source>附近 %n 家图书馆中 %1 家可借</source>
        <translation>
            <numerusform>附近 %n 家圖書館中 %1 家可借</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>查看馆藏</source>
        <translation>查看館藏</translation>
    </message>
</context>
<context>
    <name>PageState</name>
    <message>
        <source>当前选中，按回车搜索</source>
        <translation>目前已選取，按 Enter 鍵搜尋</translation>
    </message>
    <message>
        <source>点击搜索</source>
        <translation>點選搜尋</translation>
    </message>
    <message numerus="yes">
        <source>显示 %1 / %n 个版本</source>
        <translation>
            <numerusform>顯示 %1 / %n 個版本</numerusform>
        </translation>
    </message>
    <message>
        <source>没有找到“%1”</source>
        <translation>找不到「%1」</translation>
    </message>
    <message>
        <source>打开详情并查询 %1 馆藏</source>
        <translation>開啟詳細資料並查詢 %1 館藏</translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the parts of a spoken line</comment>
        <translation>，</translation>
    </message>
    <message>
        <source>查询馆藏 %1</source>
        <translation>查詢館藏 %1</translation>
    </message>
    <message>
        <source>查看 %1 在当前图书馆的馆藏</source>
        <translation>查看 %1 在目前圖書館的館藏</translation>
    </message>
    <message>
        <source>推荐图书：%1，评分 %2</source>
        <translation>推薦圖書：%1，評分 %2</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>已展開</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>已收合</translation>
    </message>
    <message>
        <source>发现新版 %1</source>
        <translation>發現新版本 %1</translation>
    </message>
</context>
<context>
    <name>PersonalShelves</name>
    <message>
        <source>我的收藏</source>
        <translation>我的收藏</translation>
    </message>
    <message>
        <source>最近浏览</source>
        <translation>最近瀏覽</translation>
    </message>
</context>
<context>
    <name>Places</name>
    <message>
        <source>%1 米</source>
        <translation>%1 公尺</translation>
    </message>
    <message>
        <source>%1 公里</source>
        <translation>%1 公里</translation>
    </message>
    <message>
        <source>当前位置</source>
        <translation>目前位置</translation>
    </message>
    <message>
        <source>周一</source>
        <translation>週一</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>週二</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>週三</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>週四</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>週五</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>週六</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>週日</translation>
    </message>
    <message>
        <source>开放中</source>
        <translation>開放中</translation>
    </message>
    <message>
        <source>开放中 · %1 闭馆</source>
        <translation>開放中 · %1 閉館</translation>
    </message>
    <message>
        <source>开放中 · 明天 %1 闭馆</source>
        <translation>開放中 · 明天 %1 閉館</translation>
    </message>
    <message>
        <source>今日闭馆</source>
        <translation>今日閉館</translation>
    </message>
    <message>
        <source>已闭馆</source>
        <translation>已閉館</translation>
    </message>
    <message>
        <source>已闭馆 · %1 开馆</source>
        <translation>已閉館 · %1 開館</translation>
    </message>
    <message>
        <source>已闭馆 · 明天 %1 开馆</source>
        <translation>已閉館 · 明天 %1 開館</translation>
    </message>
    <message>
        <source>已闭馆 · %1 %2 开馆</source>
        <translation>已閉館 · %1 %2 開館</translation>
    </message>
    <message>
        <source>今日 %1</source>
        <translation>今日 %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>偏好设置</source>
        <translation>偏好設定</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>伺服器</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>伺服器位址</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>測試連線</translation>
    </message>
    <message>
        <source>保存地址</source>
        <translation>儲存位址</translation>
    </message>
    <message>
        <source>关于 Lendwise</source>
        <translation>關於 Lendwise</translation>
    </message>
    <message>
        <source>SHA-256 指纹</source>
        <translation>SHA-256 指紋</translation>
    </message>
    <message>
        <source>SHA-256 指纹：%1</source>
        <translation>SHA-256 指紋：%1</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>主體</translation>
    </message>
    <message>
        <source>主题：%1</source>
        <translation>主體：%1</translation>
    </message>
    <message>
        <source>签发者</source>
        <translation>簽發者</translation>
    </message>
    <message>
        <source>签发者：%1</source>
        <translation>簽發者：%1</translation>
    </message>
    <message>
        <source>有效期</source>
        <translation>有效期限</translation>
    </message>
    <message>
        <source>有效期：%1</source>
        <translation>有效期限：%1</translation>
    </message>
    <message>
        <source>只为这个服务器地址信任上面指纹的证书</source>
        <translation>僅為這個伺服器位址信任上方指紋的憑證</translation>
    </message>
</context>
<context>
    <name>QueryNotification</name>
    <message>
        <source>馆藏查询完成</source>
        <translation>館藏查詢完成</translation>
    </message>
    <message>
        <source>查询已结束，但没有返回结果</source>
        <translation>查詢已結束，但沒有傳回結果</translation>
    </message>
    <message>
        <source>%1有可借馆藏</source>
        <translation>%1有可借館藏</translation>
    </message>
    <message numerus="yes">
        <source>可借 %1 / 共 %n 册</source>
        <translation>
            <numerusform>可借 %1 / 共 %n 冊</numerusform>
        </translation>
    </message>
    <message>
        <source>%1暂无可借馆藏</source>
        <translation>%1暫無可借館藏</translation>
    </message>
    <message numerus="yes">
        <source>馆藏共 %n 册</source>
        <translation>
            <numerusform>館藏共 %n 冊</numerusform>
        </translation>
    </message>
    <message>
        <source>%1未找到这本书</source>
        <translation>%1找不到這本書</translation>
    </message>
    <message>
        <source>%1查询失败</source>
        <translation>%1查詢失敗</translation>
    </message>
    <message>
        <source>请稍后重试</source>
        <translation>請稍後重試</translation>
    </message>
</context>
<context>
    <name>RecentQueries</name>
    <message>
        <source>最近查询</source>
        <translation>最近查詢</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>清除</translation>
    </message>
</context>
<context>
    <name>RecommendationCard</name>
    <message>
        <source>打开图书详情并自动查询馆藏</source>
        <translation>開啟圖書詳細資料並自動查詢館藏</translation>
    </message>
</context>
<context>
    <name>RecommendationSection</name>
    <message>
        <source>推荐图书</source>
        <translation>推薦圖書</translation>
    </message>
    <message>
        <source>根据近期查询热度与读者评分推荐</source>
        <translation>依據近期查詢熱度與讀者評分推薦</translation>
    </message>
    <message>
        <source>换一批</source>
        <translation>換一批</translation>
    </message>
</context>
<context>
    <name>Responses</name>
    <message numerus="yes">
        <source>近期查询 %n 次</source>
        <translation>
            <numerusform>近期查詢 %n 次</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ResultList</name>
    <message>
        <source>出版社</source>
        <translation>出版社</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>年份</translation>
    </message>
</context>
<context>
    <name>SearchFailedView</name>
    <message>
        <source>这次没有问到书目，与馆藏无关。请稍后重新搜索。</source>
        <translation>這次未能取得書目，與館藏無關。請稍後重新搜尋。</translation>
    </message>
    <message>
        <source>重新搜索</source>
        <translation>重新搜尋</translation>
    </message>
</context>
<context>
    <name>SearchHero</name>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>一本書，附近哪裡能借？</translation>
    </message>
    <message>
        <source>输入书名、拼音首字母，如：活着 / hz</source>
        <translation>輸入書名、拼音首字母，如：活著 / hz</translation>
    </message>
    <message>
        <source>图书搜索框</source>
        <translation>圖書搜尋框</translation>
    </message>
    <message>
        <source>输入书名或拼音首字母，按回车搜索</source>
        <translation>輸入書名或拼音首字母，按 Enter 鍵搜尋</translation>
    </message>
    <message>
        <source>清空搜索内容</source>
        <translation>清除搜尋內容</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜尋</translation>
    </message>
</context>
<context>
    <name>SearchResultRow</name>
    <message>
        <source>查询馆藏</source>
        <translation>查詢館藏</translation>
    </message>
</context>
<context>
    <name>SearchSkeleton</name>
    <message>
        <source>正在匹配书目并读取本地缓存…</source>
        <translation>正在比對書目並讀取本機快取…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>SearchState</name>
    <message>
        <source>正在加载推荐图书…</source>
        <translation>正在載入推薦圖書…</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>重試</translation>
    </message>
</context>
<context>
    <name>ServerPreferences</name>
    <message>
        <source>由命令行参数 --server 指定，优先于这里保存的地址</source>
        <translation>由命令列參數 --server 指定，優先於這裡儲存的位址</translation>
    </message>
    <message>
        <source>由环境变量 LENDWISE_SERVER_URL 指定，优先于这里保存的地址</source>
        <translation>由環境變數 LENDWISE_SERVER_URL 指定，優先於這裡儲存的位址</translation>
    </message>
    <message>
        <source>这里保存的地址</source>
        <translation>這裡儲存的位址</translation>
    </message>
    <message>
        <source>默认地址：本机的 Lendwise 服务器</source>
        <translation>預設位址：本機的 Lendwise 伺服器</translation>
    </message>
    <message>
        <source>改为信任新证书</source>
        <translation>改為信任新憑證</translation>
    </message>
    <message>
        <source>信任此服务器的证书</source>
        <translation>信任此伺服器的憑證</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>按 Apache License 2.0 发布</source>
        <translation>依 Apache License 2.0 發布</translation>
    </message>
    <message>
        <source>尚未连接到服务器</source>
        <translation>尚未連線到伺服器</translation>
    </message>
    <message>
        <source>正在连接 %1 …</source>
        <translation>正在連線 %1 …</translation>
    </message>
    <message>
        <source>已恢复默认地址，重新启动 Lendwise 后生效</source>
        <translation>已還原預設位址，重新啟動 Lendwise 後生效</translation>
    </message>
    <message>
        <source>已保存，重新启动 Lendwise 后连接新地址</source>
        <translation>已儲存，重新啟動 Lendwise 後連線新位址</translation>
    </message>
    <message>
        <source>已保存；命令行参数或环境变量指定的地址仍然优先</source>
        <translation>已儲存；命令列參數或環境變數指定的位址仍然優先</translation>
    </message>
</context>
<context>
    <name>ServerTrust</name>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 至 %2</translation>
    </message>
    <message>
        <source>服务器证书已更改，与此前信任的证书不同，已拒绝连接；如确认更换属实，请在偏好设置的“服务器”页重新信任</source>
        <translation>伺服器憑證已變更，與先前信任的憑證不同，已拒絕連線；如確認更換屬實，請在偏好設定的「伺服器」頁面重新信任</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器证书不受信任或无效；可在偏好设置的“服务器”页查看证书，核对后只为此服务器信任它</source>
        <translation>無法建立安全連線：伺服器憑證不受信任或無效；可在偏好設定的「伺服器」頁面檢視憑證，核對後僅為此伺服器信任它</translation>
    </message>
    <message>
        <source>服务器有应答，但不是 Lendwise 服务器的应答（HTTP %1）</source>
        <translation>伺服器有回應，但不是 Lendwise 伺服器的回應（HTTP %1）</translation>
    </message>
    <message>
        <source>连接成功：证书受系统信任</source>
        <translation>連線成功：憑證受系統信任</translation>
    </message>
    <message>
        <source>连接成功：证书是你为此服务器信任的那一份</source>
        <translation>連線成功：憑證是你為此伺服器信任的那一份</translation>
    </message>
    <message>
        <source>连接成功：证书是本机 Lendwise 服务器发布的那一份</source>
        <translation>連線成功：憑證是本機 Lendwise 伺服器發布的那一份</translation>
    </message>
    <message>
        <source>证书已更改：服务器出示的证书与你此前信任的不同，已拒绝连接。只有确认服务器确实更换了证书，才信任新证书。</source>
        <translation>憑證已變更：伺服器出示的憑證與你先前信任的不同，已拒絕連線。只有確認伺服器確實更換了憑證，才信任新憑證。</translation>
    </message>
    <message>
        <source>证书不受系统信任：请先核对下面的 SHA-256 指纹与服务器上的一致，再决定是否只为此服务器信任它。</source>
        <translation>憑證不受系統信任：請先核對下方的 SHA-256 指紋與伺服器上的一致，再決定是否僅為此伺服器信任它。</translation>
    </message>
    <message>
        <source>证书已过期或尚未生效，无法连接</source>
        <translation>憑證已過期或尚未生效，無法連線</translation>
    </message>
    <message>
        <source>无法连接：%1</source>
        <translation>無法連線：%1</translation>
    </message>
</context>
<context>
    <name>SingleLibraryCard</name>
    <message>
        <source>只看可借</source>
        <translation>只看可借</translation>
    </message>
    <message>
        <source>复制该图书馆的完整查询信息</source>
        <translation>複製該圖書館的完整查詢資訊</translation>
    </message>
    <message>
        <source>无馆藏明细</source>
        <translation>無館藏明細</translation>
    </message>
    <message>
        <source>在地图中打开：%1</source>
        <translation>在地圖中開啟：%1</translation>
    </message>
    <message>
        <source>在地图中打开</source>
        <translation>在地圖中開啟</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>複製地址</translation>
    </message>
</context>
<context>
    <name>Tasks</name>
    <message>
        <source>操作已取消</source>
        <translation>操作已取消</translation>
    </message>
</context>
<context>
    <name>UiLanguage</name>
    <message>
        <source>zh_CN</source>
        <comment>the locale name of this translation&apos;s language</comment>
        <translation>zh_TW</translation>
    </message>
</context>
<context>
    <name>WatchList</name>
    <message>
        <source>《%1》，%2</source>
        <translation>《%1》，%2</translation>
    </message>
    <message>
        <source>停止提醒《%1》</source>
        <translation>停止提醒《%1》</translation>
    </message>
    <message>
        <source>最多可为 %1 本书设到馆提醒，请先停止提醒其他的书</source>
        <translation>最多可為 %1 本書設定到館提醒，請先停止提醒其他的書</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>正在查詢</translation>
    </message>
    <message>
        <source>等待查询</source>
        <translation>等待查詢</translation>
    </message>
    <message>
        <source>%1 可借 %2 册</source>
        <translation>%1 可借 %2 冊</translation>
    </message>
    <message>
        <source>查询失败 · %1 分钟后重试</source>
        <translation>查詢失敗 · %1 分鐘後重試</translation>
    </message>
    <message>
        <source>%1 未收藏此书</source>
        <translation>%1 未收藏此書</translation>
    </message>
    <message>
        <source>%1 家图书馆均未收藏此书</source>
        <translation>%1 家圖書館均未收藏此書</translation>
    </message>
    <message>
        <source>%1 已借出</source>
        <translation>%1 已借出</translation>
    </message>
    <message>
        <source>%1 家图书馆均已借出</source>
        <translation>%1 家圖書館均已借出</translation>
    </message>
    <message>
        <source>《%1》可以借了</source>
        <translation>《%1》可以借了</translation>
    </message>
    <message>
        <source>可借 %1 册</source>
        <translation>可借 %1 冊</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>停止提醒</source>
        <translation>停止提醒</translation>
    </message>
    <message>
        <source>M 月 d 日</source>
        <comment>a due date&apos;s month and day (QLocale format)</comment>
        <translation>M 月 d 日</translation>
    </message>
    <message>
        <source> · 最早 %1应还</source>
        <translation> · 最早 %1應還</translation>
    </message>
</context>
<context>
    <name>WatchShelf</name>
    <message>
        <source>关闭窗口后继续提醒</source>
        <translation>關閉視窗後繼續提醒</translation>
    </message>
    <message>
        <source>立即检查</source>
        <translation>立即檢查</translation>
    </message>
    <message>
        <source>停止提醒</source>
        <translation>停止提醒</translation>
    </message>
    <message>
        <source>到馆提醒</source>
        <comment>the title of the home page&apos;s shelf of watched books</comment>
        <translation>到館提醒</translation>
    </message>
</context>
</TS>
